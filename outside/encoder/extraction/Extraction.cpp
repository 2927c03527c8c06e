#include "extraction/Extraction.h"

#include "format/FileNames.h"
#include "platform/LetterCase.h"

#include <cstdio>
#include <vector>

namespace kwikup::sevenplus {

namespace {

constexpr std::string_view blockStart = " go_";
constexpr std::string_view blockStop = " stop_";
constexpr std::string_view partStart = " go_7+.";
constexpr std::string_view textStart = " go_text.";
constexpr std::string_view infoStart = " go_info.";
constexpr std::size_t longestTextName = 12;
constexpr std::size_t longestStem = 8;
constexpr unsigned mostNumbered = 255;
constexpr std::size_t partNumberWidth = 3;

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ') ++end;
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string_view withoutLineEnd(std::string_view piece) {
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    return piece;
}

// The part number of a header: the digits its three places begin with (a damaged one may
// read 0 or above 255, and names its file so).
unsigned partNumberOf(std::string_view word) {
    unsigned value = 0;
    for (char c : word.substr(0, partNumberWidth)) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// A part's name from its header: the stem of the 8.3 name, sanitised as the encoder does.
std::optional<BlockStart> partStartOf(std::string_view text) {
    std::vector<std::string_view> words = wordsOf(text.substr(partStart.size()));
    if (words.size() < 4) return std::nullopt;
    std::string_view name = words[3];
    std::string stem(name.substr(0, name.rfind('.')).substr(0, longestStem));
    // Dots are replaced anyway; without them the whole text is the stem.
    for (char& c : stem) c = c == '.' ? '_' : c;
    // A file whose name begins with a dot (`.profile`, header name `.PRO`) has an empty stem:
    // its part is `.7pl`, as at the sending station; the received-name rules then say what it
    // is written as.
    std::string dosStem = deriveFileNames(stem).dosStem;
    char extension[16];
    if (text.find("of 001") != std::string_view::npos) {
        std::snprintf(extension, sizeof extension, ".7pl");
    } else {
        std::snprintf(extension, sizeof extension, ".p%02x", partNumberOf(words[0]));
    }
    return BlockStart{BlockKind::part, dosStem + extension};
}

// A report's, correction file's or info file's name: the word after the marker, as an 8.3 name.
std::optional<BlockStart> namedStartOf(std::string_view text, std::string_view marker, BlockKind kind) {
    std::vector<std::string_view> words = wordsOf(text.substr(marker.size()));
    if (words.empty()) return std::nullopt;
    FileNames names = deriveFileNames(words[0].substr(0, longestTextName));
    if (names.dosStem.empty()) return std::nullopt;
    return BlockStart{kind, lowerCased(names.headerName)};
}

bool containsWithoutCase(std::string_view text, std::string_view part) {
    return upperCased(text).find(upperCased(part)) != std::string::npos;
}

}  // namespace

bool startsBlock(std::string_view piece) { return piece.starts_with(blockStart); }

bool endsBlock(std::string_view piece) { return piece.starts_with(blockStop); }

std::optional<BlockStart> blockStartOf(std::string_view piece) {
    std::string_view text = withoutLineEnd(piece);
    if (text.starts_with(partStart)) return partStartOf(text);
    if (text.starts_with(textStart)) {
        if (containsWithoutCase(text, ".ERR")) return namedStartOf(text, textStart, BlockKind::report);
        if (containsWithoutCase(text, ".COR")) return namedStartOf(text, textStart, BlockKind::correction);
        return std::nullopt;
    }
    if (text.starts_with(infoStart)) return namedStartOf(text, infoStart, BlockKind::info);
    return std::nullopt;
}

std::optional<std::string> numberedName(const BlockStart& start,
                                        const std::function<bool(const std::string&)>& exists) {
    if (!exists(start.fileName)) return start.fileName;
    std::string stem = start.fileName.substr(0, start.fileName.rfind('.'));
    char letter = start.kind == BlockKind::correction ? 'c' : start.kind == BlockKind::info ? 'i' : 'e';
    for (unsigned number = 1; number <= mostNumbered; ++number) {
        char extension[8];
        std::snprintf(extension, sizeof extension, ".%c%02x", letter, number);
        if (!exists(stem + extension)) return stem + extension;
    }
    return std::nullopt;
}

bool isCaptureName(std::string_view baseName) {
    std::size_t dot = baseName.rfind('.');
    return dot != std::string_view::npos && sameWithoutCase(baseName.substr(dot), ".x");
}

}  // namespace kwikup::sevenplus
