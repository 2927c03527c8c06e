/*
 * Matches mailbox lines against simple patterns and holds the table of patterns and commands for
 * F6FBB. The matching functions trim trailing blanks from line and pattern and then walk both
 * once, going back only to the last '*'. The table is plain data; the dialogue compares what it
 * receives with its entries and sends its commands.
 */
#include "mailbox/MailboxKind.h"

namespace kwikup {

namespace {

bool isDigit(char character) { return character >= '0' && character <= '9'; }

// Leading blanks are kept, so a pattern without them does not match an indented line.
std::string_view withoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

// Matches the whole of `line` against `pattern`. On a mismatch only the last '*' is let
// take one byte more (a '%' takes all the digits there are), so that a hostile line costs
// at most its length times the pattern's.
bool matchWhole(std::string_view line, std::string_view pattern) {
    std::size_t l = 0;
    std::size_t p = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t starLine = 0;
    while (l < line.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The '*' first stands for nothing; where it is and where its run begins are kept for
            // a later mismatch.
            starAt = p++;
            starLine = l;
        } else if (p < pattern.size() && pattern[p] == '%' && isDigit(line[l])) {
            while (l < line.size() && isDigit(line[l])) ++l;
            // At least one digit is needed, and the whole run of digits is used up.
            ++p;
        } else if (p < pattern.size() && pattern[p] != '%' && pattern[p] == line[l]) {
            ++l;
            ++p;
        } else if (starAt != std::string_view::npos) {
            // Lets the '*' take one byte more and tries the rest again. With "(%) * >" and "(12)
            // DB0TST BBS >", the blank after DB0TST fits but 'B' is not '>', so the search moves
            // on until the last blank and '>' fit.
            p = starAt + 1;
            l = ++starLine;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The line is used up. Stars left over stand for nothing, so "Bye,*" matches "Bye,"; anything
    // else left over means that the line was too short.
    return p == pattern.size();
}

}  // namespace

bool matchesPattern(std::string_view line, std::string_view pattern) {
    // The pattern is trimmed as well, since a blank at its end could never be met by a trimmed
    // line.
    return matchWhole(withoutTrailingBlanks(line), withoutTrailingBlanks(pattern));
}

bool matchesAny(std::string_view line, const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        if (matchesPattern(line, pattern)) return true;
    }
    return false;
}

const MailboxKind& f6fbbMailbox() {
    // Built on the first call and kept until the program ends, so references to it may be stored.
    // The designated initializers have to follow the order of the members in MailboxKind.
    static const MailboxKind kind{
        .name = "F6FBB",
        .lineEnd = "\r\n",
        .callPrompts = {"Callsign :"},
        .passwordPrompts = {"Password :"},
        .loginRefusals = {"Invalid callsign*", "Unregistered callsign*", "For registration send message*",
                          "Login in read-only mode*", "Go on anyway (Y/N) ?", "Password error*"},
        .firstLoginQuestions = {{"Please enter your first name*:", "name"},
                                {"City (without ZIP code !)*:", "town"},
                                {"Please enter your HomeBBS*:", "home mailbox"},
                                {"Please enter your ZIP code*:", "ZIP code"}},
        .commandPrompts = {"(%) * >"},
        .titleQuestions = {"Enter the title for this message to *:"},
        .textQuestions = {"Enter the text for this message*:"},
        .endOfText = "/EX",
        .acknowledgementWords = {"Mid:", "Bid:"},
        .sizeWord = "Size:",
        .heldAcknowledgements = {"Message accepted and held for sysop revision*"},
        .refusals = {"*** Error*", "*has been cancelled*", "Only numeric values are allowed*"},
        .refusingQuestions = {{"*Press ENTER to abort*", ""}},
        .logoutCommand = "B",
        .farewells = {"Bye,*", "*welcome back*"},
        .pagingCommand = "OP",
        .pagingOffAnswers = {"OP: You will now have no paging*"},
        .pagingOnAnswers = {"OP: You will now have % lines per page*"},
        .readCommand = "R",
        .readHeaderLastField = "Subject     :*",
        .readCounterLine = "(This message has been read*",
        .readEndLine = "*--- End of message#: % from * to * ---",
        .listCommand = "LL",
        .listHeader = "Msg#*TSLD*Size*To*From*Subject*",
        .ownListCommand = "LM",
        .killCommand = "K",
        .killedAnswers = {"Message #% has been killed*"},
    };
    return kind;
}

// The result points into the bytes of `text` and is valid only as long as they are.
std::string_view trimmedLine(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace kwikup
