#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// What a kind of mailbox says and wants, as data for the dialogue: a second kind of mailbox
// is a second table. A pattern is matched against a whole line (trailing blanks aside): '*'
// stands for any run of bytes, '%' for one or more digits, everything else for itself.
struct MailboxKind {
    std::string name;
    // The line end the mailbox takes after everything sent.
    std::string lineEnd;

    std::vector<std::string> callPrompts;
    std::vector<std::string> passwordPrompts;
    // Lines that end a login: the station may not send, or the mailbox refuses it.
    std::vector<std::string> loginRefusals;

    // The questions of a station's first login, in the order of FirstLoginAnswers' fields.
    struct FirstLoginQuestion {
        std::string pattern;
        std::string what;  // what the station's configuration must give, for a message
    };
    std::vector<FirstLoginQuestion> firstLoginQuestions;

    // The command prompt, after which the mailbox takes a command.
    std::vector<std::string> commandPrompts;
    std::vector<std::string> titleQuestions;
    std::vector<std::string> textQuestions;
    // The line that ends a message's text.
    std::string endOfText;

    // The acknowledgement of a stored message: one of these words, the message's id
    // (number_mailbox), then the size after `sizeWord`.
    std::vector<std::string> acknowledgementWords;
    std::string sizeWord;
    // Taken but not yet released, so not to be read back.
    std::vector<std::string> heldAcknowledgements;

    // Lines that refuse what was sent, at any point.
    std::vector<std::string> refusals;
    // Refusals that are questions, and the answer that ends them without harm.
    struct RefusingQuestion {
        std::string pattern;
        std::string answer;
    };
    std::vector<RefusingQuestion> refusingQuestions;

    std::string logoutCommand;
    std::vector<std::string> farewells;

    // Paging: the command that toggles it and the answers that say which way it went.
    std::string pagingCommand;
    std::vector<std::string> pagingOffAnswers;
    std::vector<std::string> pagingOnAnswers;

    // Reading a message: the command (its number follows), where the header block ends,
    // the counter line that may follow it, and the line after the text.
    std::string readCommand;
    std::string readHeaderLastField;
    std::string readCounterLine;
    std::string readEndLine;

    // The list of the last n messages: the command (n follows) and the header of the list.
    std::string listCommand;
    std::string listHeader;

    // Fetching: the list of the station's own messages, read ones too, with their status;
    // the command that kills a message (its number follows) and the answer that it did.
    std::string ownListCommand;
    std::string killCommand;
    std::vector<std::string> killedAnswers;
};

// F6FBB, the Linux packet mailbox, as it answers over telnet and AX.25.
const MailboxKind& f6fbbMailbox();

// A line without the blanks and tabs around it and without its carriage return.
std::string_view trimmedLine(std::string_view line);

// Whether `line` (trailing blanks and CRs aside) matches `pattern`.
bool matchesPattern(std::string_view line, std::string_view pattern);
bool matchesAny(std::string_view line, const std::vector<std::string>& patterns);

}  // namespace kwikup
