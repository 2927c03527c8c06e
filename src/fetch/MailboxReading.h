#pragma once

#include "mailbox/MailboxKind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a mailbox answers when a station lists and reads its messages: pure text rules over
// the answer up to the next prompt.
namespace kwikup {

// One message as the mailbox read it out.
struct ReadMessage {
    // The mailbox's header block, its lines ended by CR LF.
    std::string header;
    // The text as its sender sent it: every line with the line end it came with.
    std::string text;
    // The line that ended the reading, without its line end.
    std::string trailer;
};

// Splits the answer to a read command, its lines without their line ends, into header
// block, text and trailer line, as the mailbox's table frames a reading; nothing when the
// answer is not a whole reading (no header block, or cut off before its end line). The
// text's lines get the CR LF the mailbox ends every line with; a last line that the end
// line was glued to keeps none. The text is everything between the header block and the
// last end line, so a text that holds lines looking like the mailbox's own (a forwarded
// reading, say) comes through whole.
std::optional<ReadMessage> splitReadMessage(const std::vector<std::string>& answer, const MailboxKind& kind);

// One row of the mailbox's list of messages.
struct ListedMessage {
    std::uint64_t number = 0;
    // Type and status, such as "PN" (private, not read), "PY" (private, read), "B$".
    std::string status;
    std::uint64_t size = 0;
    std::string to;
    // The route without its '@'; empty when the row has none.
    std::string route;
    std::string from;
    std::string date;
    std::string subject;

    bool isPrivate() const { return !status.empty() && status[0] == 'P'; }
    bool isUnread() const { return status.size() >= 2 && status[1] == 'N'; }
};

// The rows of a list answer (LM, LN, LL), its lines: those that read as a message's row;
// the column titles and counters are passed over.
std::vector<ListedMessage> parseMessageList(const std::vector<std::string>& answer);

// Whether a call sign in a list (DL2XYZ, dl2xyz-1) is the station's own call (DL2XYZ),
// letter case and SSID aside.
bool isOwnCall(std::string_view listed, std::string_view own);

// The messages of a list to fetch for the station `call`: private, not read, to it; in
// the order of their numbers, each once.
std::vector<ListedMessage> messagesToFetch(const std::vector<ListedMessage>& list, std::string_view call);

}  // namespace kwikup
