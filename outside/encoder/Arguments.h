#pragma once

#include "Reencoding.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The command line of the 7plus program.
namespace kwikup::sevenplus {

// A command line the program does not take; the text says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    // The file as given: a DOS name.
    std::string fileName;
    // The second name: where the original is (correction files), a report to join, or with
    // `-x` the text the extracted names must contain.
    std::optional<std::string> secondName;
    // `-s N` or `-sb N`: code lines per part.
    std::optional<unsigned> linesPerPart;
    // `-sp N`: the number of parts to split into.
    std::optional<unsigned> parts;
    // `-tb`, with the template file's name when one follows it.
    bool templates = false;
    std::optional<std::string> templateName;
    // `-j`: all parts into one upload file; with a report's name, join reports.
    bool joined = false;
    // `-mb`: a blank before each code line that a mailbox would read as the end of the
    // message (a line beginning with /EX or /AB in any case); decoders skip it.
    bool mailboxLines = false;
    // `-k`: delete the received parts, reports and correction files once the file is whole.
    bool keep = false;
    // `-sysop`: decode although whole parts are missing.
    bool sysop = false;
    // `-c`: use the file as a correction of the metafile of its name.
    bool correction = false;
    // `-f`: use a correction despite a missing check sum or another time.
    bool force = false;
    // `-y`: replace an existing file by the decoded one.
    bool overwrite = false;
    // `-g`: write the outputs into the directory of the file given.
    bool besideInput = false;
    // `-r LIST`: only these parts are written.
    std::optional<PartSelection> chosenParts;
    // `-x`: extract 7plus files from FILE, a mail capture.
    bool extract = false;
    // Things to tell about the command line, such as a block size that was limited.
    std::vector<std::string> notices;

    // Whether an option asks for encoding; without one, a file of 7plus parts is decoded.
    bool asksForEncoding() const;
};

Arguments parseArguments(const std::vector<std::string>& words);

}  // namespace kwikup::sevenplus
