#pragma once

#include "mailbox/MailboxKind.h"

#include <optional>
#include <string>
#include <vector>

namespace kwikup {

// The text of a message as the mailbox's read command shows it (the answer's lines): what
// stands between the header block and the end line, without the empty line the mailbox
// puts before that. Nothing when the answer is no message.
std::optional<std::vector<std::string>> readMessageText(const MailboxKind& kind, const std::vector<std::string>& answer);

// One row of the mailbox's list of messages.
struct ListedMessage {
    long long number = 0;
    // Type and status, such as "PN" (private, not read), "PY" (private, read), "B$".
    std::string status;
    long long size = 0;
    std::string to;
    std::string from;
    std::string subject;

    bool isPrivate() const { return !status.empty() && status[0] == 'P'; }
    bool isUnread() const { return status.size() >= 2 && status[1] == 'N'; }
};

// The rows of a list command's answer; lines that are no row are passed over.
std::vector<ListedMessage> readMessageList(const MailboxKind& kind, const std::vector<std::string>& answer);

}  // namespace kwikup
