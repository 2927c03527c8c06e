#pragma once

#include "fbb/Dialogue.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A telnet user of the test mailbox, on loopback, as a reader at a terminal would be:
//
//   MailboxClient reader(mailbox.port());
//   reader.login("DL2XYZ");               // answers the first-login questions if asked
//   reader.pagingOff();
//   for (const ListedMessage& m : reader.list()) ... reader.messageText(m.number) ...
//   reader.logout();
//
// Every wait is bounded; a step that does not come to the mailbox's prompt in time throws
// MailboxFailure with what the mailbox sent. Telnet option requests are dropped from what
// is kept; the client sends none.
namespace kwikup::mailbox {

// One row of the mailbox's message list.
struct ListedMessage {
    int number = 0;
    std::string status;  // PN unread private, PY read, B$ bulletin, ...
    int size = 0;
    std::string to;
    std::string route;  // "@..." without the at sign, or empty
    std::string from;
    std::string subject;
};

class MailboxClient {
public:
    explicit MailboxClient(int port, std::chrono::milliseconds connectLimit = std::chrono::seconds(5));
    ~MailboxClient();
    MailboxClient(const MailboxClient&) = delete;
    MailboxClient& operator=(const MailboxClient&) = delete;

    // Logs in and waits for the command prompt; returns all the mailbox sent on the way.
    // The mailbox's first-login questions are answered with harmless words.
    std::string login(const std::string& callSign, const std::string& password = "");
    // Sends one command line and returns the answer up to the next prompt (the prompt left
    // out).
    std::string command(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Turns paging off (OP toggles it: asked again when the answer says it is now on).
    void pagingOff();
    // The messages the mailbox lists for this station (LM, its own) or all of them (LL).
    std::vector<ListedMessage> list(bool allMessages = true);
    // R n: the whole answer (header block, text, end line).
    std::string read(int number);
    // The text of message n as stored: the lines between the header block and the end line,
    // each with CR LF.
    std::string messageText(int number);
    std::string kill(int number);
    void logout();

    // Sends bytes as they stand, at the prompt, as a terminal sends tsthost.in, and waits
    // until the mailbox has acknowledged `messages` messages (Mid:/Bid:) and shows its
    // prompt again; returns what it sent back.
    std::string upload(const std::string& bytes, int messages, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // For dialogues of a test's own.
    void send(const std::string& bytes);
    Dialogue& dialogue() { return talk; }

private:
    std::string untilPrompt(std::chrono::milliseconds limit, const std::string& step);

    int socket = -1;
    Dialogue talk;
};

// Whether `text` ends with the mailbox's command prompt, "(N) ... >" and CR LF.
bool endsWithPrompt(const std::string& text);
// Counts the acknowledgements ("Mid: " or "Bid: " at a line start) in a mailbox's answer.
int acknowledgements(const std::string& text);
// Reads the rows of an LM, LN or LL answer.
std::vector<ListedMessage> parseList(const std::string& answer);
// The stored text in an R answer: between the header block and "--- End of message".
std::optional<std::string> textOfReading(const std::string& answer);

}  // namespace kwikup::mailbox
