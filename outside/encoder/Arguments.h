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
    // `-s N` or `-sb N`: code lines per part.
    std::optional<unsigned> linesPerPart;
    // `-sp N`: the number of parts to split into.
    std::optional<unsigned> parts;
    // `-tb`, with the template file's name when one follows it.
    bool templates = false;
    std::optional<std::string> templateName;
    // `-j`: all parts into one upload file.
    bool joined = false;
    // `-k`: taken for compatibility; it only matters to decoding, which keeps its files.
    bool keep = false;
    // `-r LIST`: only these parts are written.
    std::optional<PartSelection> chosenParts;
    // `-x`: extract 7plus files from FILE, a mail capture.
    bool extract = false;
    // The second file word: with `-x`, the text the extracted names must contain.
    std::optional<std::string> secondName;
    // Things to tell about the command line, such as a block size that was limited.
    std::vector<std::string> notices;

    // Whether an option asks for encoding; without one, a file of 7plus parts is decoded.
    bool asksForEncoding() const;
};

Arguments parseArguments(const std::vector<std::string>& words);

}  // namespace kwikup::sevenplus
