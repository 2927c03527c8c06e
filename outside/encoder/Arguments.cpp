#include "Arguments.h"

#include "FileNames.h"
#include "Sevenplus.h"

#include <charconv>

namespace kwikup::sevenplus {

namespace {

// One code line and its CR LF, and the header and stop lines that every part adds.
constexpr unsigned bytesPerLineWithEnd = 71;
constexpr unsigned framingLines = 2;

unsigned numberAfter(const std::vector<std::string>& words, std::size_t& at, const std::string& option) {
    if (at + 1 >= words.size()) throw UsageError("Option '" + option + "' needs a number.");
    const std::string& text = words[++at];
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw UsageError("Option '" + option + "' needs a number, not '" + text + "'.");
    }
    return value;
}

unsigned limitedLines(unsigned lines, const std::string& option, std::vector<std::string>& notices) {
    if (lines == 0) throw UsageError("Option '" + option + "' leaves no room for a code line in a part.");
    if (lines > mostLinesPerPart) {
        notices.push_back("Blocksize limited to 512 lines per file.");
        return mostLinesPerPart;
    }
    return lines;
}

}  // namespace

bool Arguments::asksForEncoding() const { return linesPerPart || parts || templates || joined || chosenParts; }

Arguments parseArguments(const std::vector<std::string>& words) {
    Arguments arguments;
    bool haveFile = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (word.empty() || word[0] != '-') {
            if (haveFile && arguments.secondName)
                throw UsageError("Unexpected argument '" + word + "': give one file.");
            if (haveFile) {
                arguments.secondName = word;
                continue;
            }
            arguments.fileName = word;
            haveFile = true;
            continue;
        }
        std::string option = lowerCased(word);
        if (option == "-sb") {
            unsigned bytes = numberAfter(words, at, word);
            unsigned lines = bytes / bytesPerLineWithEnd;
            arguments.linesPerPart =
                limitedLines(lines > framingLines ? lines - framingLines : 0, word, arguments.notices);
        } else if (option == "-s") {
            arguments.linesPerPart = limitedLines(numberAfter(words, at, word), word, arguments.notices);
        } else if (option == "-sp") {
            unsigned parts = numberAfter(words, at, word);
            if (parts == 0 || parts > mostParts) throw UsageError("Option '" + word + "' takes 1 to 255 parts.");
            arguments.parts = parts;
        } else if (option == "-tb") {
            arguments.templates = true;
            if (at + 1 < words.size() && !words[at + 1].empty() && words[at + 1][0] != '-')
                arguments.templateName = words[++at];
        } else if (option == "-j") {
            arguments.joined = true;
        } else if (option == "-k") {
            arguments.keep = true;
        } else if (option == "-r") {
            if (at + 1 >= words.size()) throw UsageError("Option '" + word + "' needs a list of parts, such as 2,4.");
            arguments.chosenParts = parsePartList(words[++at]);
            if (!arguments.chosenParts->lowest()) throw UsageError("Option '" + word + "' names no part.");
        } else if (option == "-x") {
            arguments.extract = true;
        } else {
            throw UsageError("Unknown option '" + word + "'.");
        }
    }
    if (!haveFile) throw UsageError("No file given.");
    if (arguments.secondName && !arguments.extract)
        throw UsageError("Unexpected argument '" + *arguments.secondName + "': give one file.");
    return arguments;
}

}  // namespace kwikup::sevenplus
