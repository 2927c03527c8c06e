/*
 * Reads a list of part numbers into a set of bits, and tells from a file's name and first bytes
 * whether it is a 7plus product. Each list item becomes a range that add puts in order and limits,
 * so the parser can hand on a 0 for a missing number. The name test settles what it can by the
 * extension and looks at the content for the rest.
 */
#include "encoding/Reencoding.h"

#include "format/LineSplitter.h"
#include "format/Sevenplus.h"
#include "platform/LetterCase.h"

#include <algorithm>
#include <string>

namespace kwikup::sevenplus {

namespace {

constexpr std::string_view reportHeaderStart = "7PLUS error report:";

std::optional<unsigned> digitOf(char c, unsigned base) {
    unsigned value = 0;
    char lower = lowerCased(c);
    if (lower >= '0' && lower <= '9') {
        value = static_cast<unsigned>(lower - '0');
    } else if (lower >= 'a' && lower <= 'f') {
        value = static_cast<unsigned>(lower - 'a' + 10);
    } else {
        return std::nullopt;
    }
    if (value >= base) return std::nullopt;
    return value;
}

// A number at `at` as C's strtoul with base 0 reads it, no sign; what it stops at is left.
// Values above the last part are the last part.
std::optional<unsigned> readNumber(std::string_view text, std::size_t& at) {
    // Needs a decimal digit first, so nothing is read, and `at` stays put, for an empty text or a
    // leading `-`.
    if (at >= text.size() || !digitOf(text[at], 10)) return std::nullopt;
    unsigned base = 10;
    if (text[at] == '0') {
        base = 8;
        // The x counts just when a hexadecimal digit follows: `0x` alone reads as 0 and stops at
        // the x, and `08` stops at the 8.
        if (at + 2 < text.size() && lowerCased(text[at + 1]) == 'x' && digitOf(text[at + 2], 16)) {
            base = 16;
            at += 2;
        }
    }
    unsigned value = 0;
    while (at < text.size()) {
        std::optional<unsigned> digit = digitOf(text[at], base);
        if (!digit) break;
        // Capped at each step so that a long number cannot overflow, while its digits are still
        // consumed: 300 goes 3, 30, 256 and is returned as 255.
        value = std::min(value * base + *digit, mostParts + 1);
        ++at;
    }
    return std::min(value, mostParts);
}

std::string_view extensionOf(std::string_view baseName) {
    std::size_t dot = baseName.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : baseName.substr(dot + 1);
}

bool isHexDigit(char c) { return digitOf(c, 16).has_value(); }

}  // namespace

void PartSelection::add(unsigned first, unsigned last) {
    if (first > last) std::swap(first, last);
    // Keeps bit 0 unset and the loop inside the bitset.
    first = std::clamp(first, 1u, mostParts);
    last = std::clamp(last, 1u, mostParts);
    for (unsigned part = first; part <= last; ++part) chosen.set(part);
}

// The size is checked first because bitset's test throws for a position out of range.
bool PartSelection::contains(unsigned part) const { return part < chosen.size() && chosen.test(part); }

std::optional<unsigned> PartSelection::lowest() const {
    for (unsigned part = 1; part < chosen.size(); ++part) {
        if (chosen.test(part)) return part;
    }
    return std::nullopt;
}

PartSelection parsePartList(std::string_view list) {
    PartSelection selection;
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (item.empty()) continue;
        std::size_t at = 0;
        // For `-3` nothing is read here, so first is 0 and `at` still points at the dash; last
        // becomes 3, and add raises the 0 to 1.
        unsigned first = readNumber(item, at).value_or(0);
        unsigned last = first;
        if (at < item.size() && item[at] == '-') {
            ++at;
            last = readNumber(item, at).value_or(mostParts);
        }
        selection.add(first, last);
    }
    return selection;
}

bool isSevenplusByProduct(std::string_view baseName, std::string_view start) {
    std::string extension = lowerCased(extensionOf(baseName));
    if (extension == "7mf") return true;
    // Numbers are two hexadecimal digits, as in `.p1a` for part 26; `.pdf` fits as well, since d
    // and f are such digits.
    bool numbered = extension.size() == 3 && isHexDigit(extension[1]) && isHexDigit(extension[2]);
    bool partName = extension == "7pl" || extension == "upl" || (numbered && extension[0] == 'p');
    bool reportName = numbered && extension[0] == 'e';
    if (!partName && !reportName) return false;
    // `.pdf` or `.e4a` may well be an original: only what the file holds tells.
    LineSplitter splitter;
    bool found = false;
    auto onLine = [&](std::string_view line) {
        found = found || (partName ? isHeaderLine(line) : line.starts_with(reportHeaderStart));
    };
    splitter.take(start, onLine);
    // The start may break off inside a line, and this has that last line tested too.
    splitter.finish(onLine);
    return found;
}

}  // namespace kwikup::sevenplus
