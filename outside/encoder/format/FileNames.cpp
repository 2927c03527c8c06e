/*
 * Derives a set of names from the input file's name in one pass, then builds output file names
 * from that set. `baseNameOf` strips the directory and drive, and `recordedNameOf` and
 * `templateNameOf` build on it. The DOS stem made by `deriveFileNames` is what `partFileName`
 * extends, and what `uploadNameOf` falls back on.
 */
#include "format/FileNames.h"

#include "format/Sevenplus.h"
#include "platform/files/DosPath.h"

#include <cstdio>

namespace kwikup::sevenplus {

namespace {

constexpr std::size_t dosStemLength = 8;
constexpr std::size_t dosExtensionLength = 3;
constexpr std::size_t cutStemLength = 56;
constexpr std::size_t cutExtensionLength = 4;
constexpr std::string_view uploadExtension = ".upl";
// What the encoding batch takes off the bare name for the upload file: a dot and three letters.
constexpr std::size_t replacedLength = 4;

// Characters that DOS names, mailbox commands or the 7plus decoders would choke on.
constexpr std::string_view unsafeCharacters = " <>=,';:*?&[]{}|^()/.\\\"~+@";

// Cuts before replacing, and replaces byte for byte, so a two-byte UTF-8 letter becomes two
// underscores. With no space left in the result, `parseHeaderLine` can split the header at blanks.
std::string sanitised(std::string_view text, std::size_t length) {
    std::string result;
    for (char c : text.substr(0, length)) {
        unsigned byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || unsafeCharacters.find(c) != std::string_view::npos) {
            result += '_';
        } else {
            result += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return result;
}

}  // namespace

FileNames deriveFileNames(std::string_view baseName) {
    FileNames names;
    std::size_t dot = baseName.rfind('.');
    std::string_view stem = baseName.substr(0, dot);
    // Without a dot, `dot + 1` would wrap to 0 and make the whole name its own extension.
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : baseName.substr(dot + 1);

    names.original = baseName;
    if (baseName.size() > longestOriginalName) {
        names.originalCut = true;
        // The extension's four bytes include its dot: a 70-byte name ending in `.jpeg` keeps 56
        // bytes of stem and `.jpe`.
        names.original = dot == std::string_view::npos ? std::string(baseName.substr(0, longestOriginalName))
                                                       : std::string(stem.substr(0, cutStemLength)) +
                                                             std::string(baseName.substr(dot, cutExtensionLength));
    }
    names.dosStem = sanitised(stem, dosStemLength);
    std::string dosExtension = sanitised(extension, dosExtensionLength);
    names.headerName = upperCased(names.dosStem);
    // `readme` and `readme.` both give `README`. The longest result, 8 + 1 + 3 bytes, just fills
    // the 12 columns `headerLine` gives it.
    if (!dosExtension.empty()) {
        names.headerName += '.';
        names.headerName += upperCased(dosExtension);
    }
    return names;
}

std::string_view baseNameOf(std::string_view dosName) {
    std::size_t cut = dosName.find_last_of("/\\:");
    return cut == std::string_view::npos ? dosName : dosName.substr(cut + 1);
}

std::string recordedNameOf(std::string_view dosName, std::string_view hostPath) {
    std::string_view given = baseNameOf(dosName);
    std::size_t slash = hostPath.rfind('/');
    std::string_view onDisk = slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
    return std::string(hostNameAnswersTo(onDisk, given) ? onDisk : given);
}

std::string templateNameOf(std::string_view dosName) {
    std::size_t baseStart = dosName.size() - baseNameOf(dosName).size();
    std::size_t dot = dosName.rfind('.');
    // A dot before the base name belongs to a directory: `a.b/readme` gives `a.b/readme.def`.
    if (dot == std::string_view::npos || dot < baseStart) dot = dosName.size();
    return std::string(dosName.substr(0, dot)) + ".def";
}

std::string uploadNameOf(std::string_view dosName, const FileNames& names) {
    std::size_t separator = dosName.find_last_of("/\\");
    std::string_view bare = separator == std::string_view::npos ? dosName : dosName.substr(separator + 1);
    if (bare.size() < replacedLength) return names.dosStem + std::string(uploadExtension);
    // The four bytes go whether or not they are an extension: `data.c` gives `da.upl`.
    return std::string(bare.substr(0, bare.size() - replacedLength)) + std::string(uploadExtension);
}

std::string partFileName(const FileNames& names, unsigned part, unsigned parts) {
    if (parts == 1) return names.dosStem + ".7pl";
    char extension[8];
    // The part number is lower-case hexadecimal, so part 10 of 12 ends in `.p0a`.
    std::snprintf(extension, sizeof extension, ".p%02x", part);
    return names.dosStem + extension;
}

}  // namespace kwikup::sevenplus
