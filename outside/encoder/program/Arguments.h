#pragma once

#include "encoding/Reencoding.h"
#include "recovery/Recovery.h"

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

// The options the recovery runs read, and those of encoding and extraction.
struct Arguments : RecoveryOptions {
    // `-sp N`: the number of parts to split into.
    std::optional<unsigned> parts;
    // `-j`: all parts into one upload file; with a report's name, join reports.
    bool joined = false;
    // `-mb`: a blank before each code line that a mailbox would read as the end of the
    // message (a line beginning with /EX or /AB in any case); decoders skip it.
    bool mailboxLines = false;
    // `-c`: use the file as a correction of the metafile of its name.
    bool correction = false;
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
