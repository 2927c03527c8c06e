#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// A line that cannot be carried out as written, such as a `>` without a file name.
class BatchSyntaxError : public std::runtime_error {
public:
    BatchSyntaxError() : std::runtime_error("Syntax error") {}
};

// The lines of a batch file: split at line feeds, each carriage return before one dropped,
// ending at the first Ctrl+Z as on DOS.
std::vector<std::string> splitBatchLines(std::string_view text);

// A line with the blanks and `@` signs before its command taken off.
struct LineStart {
    bool hidden = false;       // an `@` stood before the command
    std::string_view command;  // the rest of the line
};
LineStart readLineStart(std::string_view line);

// The label of a `:label` line, up to the first blank; nothing for any other line.
std::optional<std::string_view> labelOf(std::string_view line);

// The index of the first line whose label is `label`.
std::optional<std::size_t> findLabel(const std::vector<std::string>& lines, std::string_view label);

// Where a command's standard output goes.
struct Redirection {
    std::string target;   // the DOS name of the file
    bool append = false;  // `>>`: added at the end rather than made anew
};

// A command with its redirection taken out.
struct RedirectedCommand {
    std::string command;
    std::optional<Redirection> redirection;  // the last one given
};

// Takes `>NAME`, `> NAME` and `>>NAME` out of a command. Throws BatchSyntaxError for a `>`
// without a name and for `<` and `|`, which are not supported.
RedirectedCommand takeRedirection(std::string_view command);

// A command split into its name and the text behind it.
struct CommandWord {
    std::string_view name;
    std::string_view rest;  // everything behind the name, the character that ended it included
};

// Splits off the name of a built-in command (the letters up to a blank or one of DOS's
// separators, so that `echo.` and `echo:` are `echo`), when `builtinNames` (in capitals)
// has it; otherwise the program name, up to a blank.
CommandWord splitCommandWord(std::string_view command, const std::vector<std::string_view>& builtinNames);

// Takes the first word, up to a blank or tab, off the front of a text, with the blanks
// before it; empty when none is left.
std::string_view takeWord(std::string_view& text);

// Takes the first word off the front of a text as takeWord does, except that blanks and
// tabs between double quotes belong to it and the quotes go: the batch quotes a name that
// holds a blank.
std::string takeQuotedWord(std::string_view& text);

// The words of a text, split at blanks and tabs outside double quotes, without the quotes.
std::vector<std::string> splitWords(std::string_view text);

// The blanks and tabs at either end taken off.
std::string_view trimBlanks(std::string_view text);

// Whether two words are the same, letter case aside.
bool sameWord(std::string_view a, std::string_view b);

// The command line of the interpreter's arguments: the text behind `/C` (either case) in
// the first one and the further arguments, joined by blanks; nothing without `/C`.
std::optional<std::string> commandLineOfArguments(const std::vector<std::string>& arguments);

// The host directories of a PATH value, an empty entry standing for the current one.
std::vector<std::string> splitSearchPath(std::string_view path);

}  // namespace kwikup
