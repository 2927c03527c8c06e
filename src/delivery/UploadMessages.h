#pragma once

#include "mailbox/MailboxDialogue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// The messages of an upload (tsthost.in) as the mailbox would take them when a terminal sent
// it line by line: each one the send command, the title, then the text up to a line that
// begins with /EX in any letter case. Empty lines where a send command is due, and a DOS end
// of file, are passed over. Nothing, and `problem`, for an upload whose last message does
// not end.
std::optional<std::vector<MessageToSend>> splitUpload(std::string_view upload, std::string& problem);

// The bytes of a message's text as it is sent, line ends counted as CR LF.
unsigned long long textBytes(const MessageToSend& message);

}  // namespace kwikup
