#pragma once

#include "platform/link/Link.h"

#include <memory>
#include <string>
#include <vector>

namespace kwikup {

// Starts the program `words` names (its first word, found on PATH, and its arguments; no
// shell) with its standard input and output as the link, such as `axcall PORT DB0ABC` or
// `ssh`. Its standard error stays ours. Closing the link closes its input, gives it a moment
// to end, then ends it. Nothing, and `why`, when it cannot be started.
std::unique_ptr<Link> openProgramLink(const std::vector<std::string>& words, std::string& why);

}  // namespace kwikup
