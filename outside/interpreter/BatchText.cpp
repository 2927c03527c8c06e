/*
 * Takes batch text apart into lines, labels, words and redirections by scanning characters, and
 * carries nothing out. No state is kept between calls, and a returned string_view points into the
 * caller's text, which must outlive it. A line to be carried out goes through readLineStart,
 * takeRedirection and splitCommandWord, and its rest is then split into words. takeWord and
 * takeQuotedWord shorten the view they are given, so that repeated calls walk along the text.
 */
#include "BatchText.h"

#include "platform/LetterCase.h"

namespace kwikup {

namespace {

constexpr char endOfFile = '\x1a';

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The characters that end a built-in command's name besides blanks.
bool endsBuiltinName(char c) {
    return std::string_view(".:/\\+[](=,;\"").find(c) != std::string_view::npos;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

}  // namespace

std::vector<std::string> splitBatchLines(std::string_view text) {
    // Without a Ctrl+Z, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find(endOfFile));
    std::vector<std::string> lines;
    // A line feed at the very end starts no further line: "a\r\nb\r\n" gives "a" and "b", while
    // the empty line in "a\n\nb" is kept, so indexes match the lines of the file.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

LineStart readLineStart(std::string_view line) {
    LineStart start;
    std::size_t at = skipBlanks(line, 0);
    // Blanks may stand between the signs too: "@ @del x" is hidden and its command is "del x".
    while (at < line.size() && line[at] == '@') {
        start.hidden = true;
        at = skipBlanks(line, at + 1);
    }
    start.command = line.substr(at);
    return start;
}

// Going through readLineStart lets "@ :loop" count as a label as well. A colon with a blank or
// nothing behind it gives an empty label, not nullopt.
std::optional<std::string_view> labelOf(std::string_view line) {
    std::string_view command = readLineStart(line).command;
    if (command.empty() || command.front() != ':') return std::nullopt;
    command.remove_prefix(1);
    std::size_t end = 0;
    while (end < command.size() && !isBlank(command[end])) ++end;
    return command.substr(0, end);
}

bool sameWord(std::string_view a, std::string_view b) { return sameWithoutCase(a, b); }

std::optional<std::size_t> findLabel(const std::vector<std::string>& lines, std::string_view label) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<std::string_view> found = labelOf(lines[i]);
        if (found && sameWord(*found, label)) return i;
    }
    return std::nullopt;
}

RedirectedCommand takeRedirection(std::string_view command) {
    RedirectedCommand taken;
    std::size_t at = 0;
    while (at < command.size()) {
        char c = command[at];
        if (c == '<' || c == '|') throw BatchSyntaxError();
        if (c != '>') {
            taken.command += c;
            ++at;
            continue;
        }
        Redirection redirection;
        ++at;
        if (at < command.size() && command[at] == '>') {
            redirection.append = true;
            ++at;
        }
        at = skipBlanks(command, at);
        std::size_t end = at;
        // The name also ends at the next operator, so "a>b>c" holds two redirections, to b and
        // then to c.
        while (end < command.size() && !isBlank(command[end]) && command[end] != '>' && command[end] != '<' &&
               command[end] != '|') {
            ++end;
        }
        // Reached when the text ends behind the sign or another operator follows, as with the
        // third sign of ">>>".
        if (end == at) throw BatchSyntaxError();
        redirection.target = command.substr(at, end - at);
        // A later redirection overwrites an earlier one: "echo a >x >y" keeps only y. The blanks
        // around the names stay in the command.
        taken.redirection = std::move(redirection);
        at = end;
    }
    return taken;
}

CommandWord splitCommandWord(std::string_view command, const std::vector<std::string_view>& builtinNames) {
    std::size_t letters = 0;
    while (letters < command.size() && isLetter(command[letters])) ++letters;
    // The length is tested first, so that the index stays in range. "echo.hi" splits into "echo"
    // and ".hi"; "tool.exe" also stops at the dot, but "tool" is no built-in name, so the split up
    // to a blank below takes all of "tool.exe".
    if (letters == command.size() || isBlank(command[letters]) || endsBuiltinName(command[letters])) {
        std::string_view name = command.substr(0, letters);
        for (std::string_view builtin : builtinNames) {
            if (sameWord(name, builtin)) return {name, command.substr(letters)};
        }
    }
    std::size_t end = 0;
    while (end < command.size() && !isBlank(command[end])) ++end;
    return {command.substr(0, end), command.substr(end)};
}

std::string_view takeWord(std::string_view& text) {
    std::size_t begin = skipBlanks(text, 0);
    std::size_t end = begin;
    while (end < text.size() && !isBlank(text[end])) ++end;
    std::string_view word = text.substr(begin, end - begin);
    text.remove_prefix(end);
    return word;
}

std::string takeQuotedWord(std::string_view& text) {
    std::size_t at = skipBlanks(text, 0);
    std::string word;
    bool quoted = false;
    for (; at < text.size() && (quoted || !isBlank(text[at])); ++at) {
        // A quote may open or close inside a word: a" b"c becomes "a bc". Without a closing quote
        // the word runs to the end of the text.
        if (text[at] == '"') {
            quoted = !quoted;
        } else {
            word += text[at];
        }
    }
    text.remove_prefix(at);
    return word;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    while (skipBlanks(text, 0) < text.size()) {
        std::string word = takeQuotedWord(text);
        // A pair of quotes with nothing between gives an empty word. Dropping it lets copyCommand
        // look at the first and last character of each word unchecked.
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

std::string_view trimBlanks(std::string_view text) {
    std::size_t begin = skipBlanks(text, 0);
    std::size_t end = text.size();
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::optional<std::string> commandLineOfArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().size() < 2 || arguments.front()[0] != '/' ||
        upperCased(arguments.front()[1]) != 'C') {
        return std::nullopt;
    }
    std::string line = arguments.front().substr(2);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // No blank is put before the first piece: "/C", "copy", "a" gives "copy a", as does
        // "/Ccopy", "a".
        if (!line.empty()) line += ' ';
        line += arguments[i];
    }
    return line;
}

std::vector<std::string> splitSearchPath(std::string_view path) {
    std::vector<std::string> directories;
    // An empty value gives no directories at all, whereas "/bin:" gives "/bin" and ".", because
    // the loop still takes the empty entry behind the last colon.
    if (path.empty()) return directories;
    for (;;) {
        std::size_t end = path.find(':');
        std::string_view directory = path.substr(0, end);
        directories.emplace_back(directory.empty() ? "." : directory);
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return directories;
}

}  // namespace kwikup
