/*
 * Turns command line words into an Arguments value or throws UsageError. parseArguments walks the
 * words once: a word beginning with '-' is looked up in the options table, and the entry's
 * function sets fields and takes a value from the words that follow if the option has one.
 * OptionWords hands these functions the loop's own index, so a value they consume is not seen
 * again as a name. Counts are checked here, which lets encodeFile rely on nonzero numbers of lines
 * and parts.
 */
#include "Arguments.h"

#include "FileNames.h"
#include "Sevenplus.h"

#include <charconv>
#include <string_view>

namespace kwikup::sevenplus {

namespace {

// One code line and its CR LF, and the header and stop lines that every part adds.
constexpr unsigned bytesPerLineWithEnd = 71;
constexpr unsigned framingLines = 2;

// The words of the command line as an option reads its value from them.
struct OptionWords {
    const std::vector<std::string>& words;
    // Refers to the loop index of parseArguments: it stands on the option, and advancing it
    // consumes a word.
    std::size_t& at;
    const std::string& option;

    bool valueFollows() const { return at + 1 < words.size() && !words[at + 1].empty() && words[at + 1][0] != '-'; }
    // Looks at the first character alone, so "12x" counts as a number here and is then refused by
    // number().
    bool numberFollows() const {
        return at + 1 < words.size() && !words[at + 1].empty() && words[at + 1][0] >= '0' && words[at + 1][0] <= '9';
    }

    // from_chars accepts neither a minus sign nor a leading blank for an unsigned value, and the
    // end check refuses trailing characters. An empty word or a value too large for unsigned fails
    // with the same message. Zero passes, and the callers refuse it.
    unsigned number() {
        if (at + 1 >= words.size()) throw UsageError("Option '" + option + "' needs a number.");
        const std::string& text = words[++at];
        unsigned value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) {
            throw UsageError("Option '" + option + "' needs a number, not '" + text + "'.");
        }
        return value;
    }
};

unsigned limitedLines(unsigned lines, const std::string& option, std::vector<std::string>& notices) {
    if (lines == 0) throw UsageError("Option '" + option + "' leaves no room for a code line in a part.");
    if (lines > mostLinesPerPart) {
        notices.push_back("Blocksize limited to 512 lines per file.");
        return mostLinesPerPart;
    }
    return lines;
}

void readBlockBytes(Arguments& arguments, OptionWords& words) {
    // Whole lines that fit, less the header and stop lines: 10000 / 71 = 140, and 140 - 2 = 138
    // code lines. Below 213 bytes nothing is left; the comparison then gives 0 instead of letting
    // the unsigned subtraction wrap, and limitedLines refuses 0.
    unsigned lines = words.number() / bytesPerLineWithEnd;
    arguments.linesPerPart =
        limitedLines(lines > framingLines ? lines - framingLines : 0, words.option, arguments.notices);
}

// `-s` without a number (at the end, before an option or before a name) means the most.
void readBlockLines(Arguments& arguments, OptionWords& words) {
    arguments.linesPerPart =
        words.numberFollows() ? limitedLines(words.number(), words.option, arguments.notices) : mostLinesPerPart;
}

void readParts(Arguments& arguments, OptionWords& words) {
    unsigned parts = words.number();
    if (parts == 0 || parts > mostParts) throw UsageError("Option '" + words.option + "' takes 1 to 255 parts.");
    arguments.parts = parts;
}

// The word after -tb is the template unless it is empty or begins with '-', so in "-tb NAME" NAME
// is the template and not the file to encode.
void readTemplates(Arguments& arguments, OptionWords& words) {
    arguments.templates = true;
    if (words.valueFollows()) arguments.templateName = words.words[++words.at];
}

void readPartList(Arguments& arguments, OptionWords& words) {
    if (words.at + 1 >= words.words.size())
        throw UsageError("Option '" + words.option + "' needs a list of parts, such as 2,4.");
    arguments.chosenParts = parsePartList(words.words[++words.at]);
    // An empty selection ends here, because encodeFile dereferences lowest() without asking.
    if (!arguments.chosenParts->lowest()) throw UsageError("Option '" + words.option + "' names no part.");
}

[[noreturn]] void refuse(Arguments&, OptionWords& words) {
    throw UsageError("Option '" + words.option + "' is not supported by this 7plus.");
}

struct Option {
    std::string_view name;
    void (*read)(Arguments&, OptionWords&);
};

// Every option of the 7plus programs, read or refused.
constexpr Option options[] = {
    {"-s", readBlockLines},
    {"-sb", readBlockBytes},
    {"-sp", readParts},
    {"-tb", readTemplates},
    {"-j", [](Arguments& a, OptionWords&) { a.joined = true; }},
    {"-k", [](Arguments& a, OptionWords&) { a.keep = true; }},
    {"-mb", [](Arguments& a, OptionWords&) { a.mailboxLines = true; }},
    {"-sysop", [](Arguments& a, OptionWords&) { a.sysop = true; }},
    {"-c", [](Arguments& a, OptionWords&) { a.correction = true; }},
    {"-f", [](Arguments& a, OptionWords&) { a.force = true; }},
    {"-y", [](Arguments& a, OptionWords&) { a.overwrite = true; }},
    {"-g", [](Arguments& a, OptionWords&) { a.besideInput = true; }},
    // Only an Atari build waits for a key at the end; there is nothing to leave out here.
    {"-n", [](Arguments&, OptionWords&) {}},
    {"-r", readPartList},
    {"-x", [](Arguments& a, OptionWords&) { a.extract = true; }},
    {"-t", refuse},
    {"-send", refuse},
    {"-send2", refuse},
    {"-p", refuse},
    {"-q", refuse},
    {"-u", refuse},
    {"-#", refuse},
    {"-sim", refuse},
    {"-ka", refuse},
};

}  // namespace

bool Arguments::asksForEncoding() const {
    // The optionals count by presence, not by value, so "-sp 1" asks for encoding too.
    return linesPerPart || parts || templates || joined || chosenParts || mailboxLines;
}

Arguments parseArguments(const std::vector<std::string>& words) {
    Arguments arguments;
    bool haveFile = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (word.empty() || word[0] != '-') {
            if (!haveFile) {
                arguments.fileName = word;
                haveFile = true;
            } else if (!arguments.secondName) {
                arguments.secondName = word;
            } else {
                throw UsageError("Unexpected argument '" + word + "': give at most two names.");
            }
            continue;
        }
        // Options match in any letter case, while the messages quote the word as typed.
        std::string option = lowerCased(word);
        const Option* found = nullptr;
        for (const Option& candidate : options) {
            if (candidate.name == option) found = &candidate;
        }
        if (!found) throw UsageError("Unknown option '" + word + "'.");
        OptionWords optionWords{words, at, word};
        found->read(arguments, optionWords);
    }
    if (!haveFile) throw UsageError("No file given.");
    return arguments;
}

}  // namespace kwikup::sevenplus
