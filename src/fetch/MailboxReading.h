#pragma once

#include "mailbox/MessageReading.h"

#include <string>
#include <string_view>
#include <vector>

// Which of the messages a mailbox lists the station fetches, and the text of one it read.
namespace kwikup {

// Whether a call sign in a list (DL2XYZ, dl2xyz-1) is the station's own call (DL2XYZ),
// letter case and SSID aside.
bool isOwnCall(std::string_view listed, std::string_view own);

// The messages of a list to fetch for the station `call`: private, not read, to it; in
// the order of their numbers, each once.
std::vector<ListedMessage> messagesToFetch(const std::vector<ListedMessage>& list, std::string_view call);

// A message's text lines as the file keeps them: each with the CR LF the mailbox ends
// every line with.
std::string messageFileText(const std::vector<std::string>& lines);

}  // namespace kwikup
