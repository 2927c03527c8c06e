#pragma once

#include "platform/link/Link.h"

#include <memory>
#include <string>

namespace kwikup {

// Connects to a telnet server at `host` and `port` by `deadline`. The link carries the data
// only: the server's option negotiation is answered as a client that asks for nothing
// (TelnetReceiver), and every 0xFF sent is doubled. Nothing, and `why`, when no connection
// could be made.
std::unique_ptr<Link> openTelnetLink(const std::string& host, const std::string& port, LinkClock::time_point deadline,
                                     std::string& why);

}  // namespace kwikup
