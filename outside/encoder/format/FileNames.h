#pragma once

#include "platform/LetterCase.h"

#include <string>
#include <string_view>

// The names the encoder derives from the name of the file it is given. Pure text rules.
namespace kwikup::sevenplus {

struct FileNames {
    // The base name, case kept, cut to 60 bytes: what the head template and the long-name
    // line carry.
    std::string original;
    // Whether `original` had to be cut.
    bool originalCut = false;
    // The stem sanitised, lower case, at most 8 bytes: the output files' names.
    std::string dosStem;
    // The 8.3 name, upper case: what the header line and the tail template carry.
    std::string headerName;
};

FileNames deriveFileNames(std::string_view baseName);

// The base name of a file name: what follows its last `/`, `\` or `:`, so that neither a
// drive nor a directory of the host's or of DOS goes out with the file.
std::string_view baseNameOf(std::string_view dosName);

// The name the encoder records for the file: the base name as given or, when the file was
// found by it without regard to letter case, the spelling of `hostPath`'s last part on disk.
std::string recordedNameOf(std::string_view dosName, std::string_view hostPath);

// The file a plain `-tb` looks for first: the DOS name with its base name's extension
// replaced by `.def`.
std::string templateNameOf(std::string_view dosName);

// The joined upload file, named as the encoding batch expects it: what follows the last
// `/` or `\`, less its last four characters, then `.upl`. A name too short for that gets the
// DOS stem and `.upl`.
std::string uploadNameOf(std::string_view dosName, const FileNames& names);

// The output file of one part without joining: `stem.7pl`, or `stem.p01` ... `stem.pff`.
std::string partFileName(const FileNames& names, unsigned part, unsigned parts);

}  // namespace kwikup::sevenplus
