#pragma once

#include "run/CommandLine.h"

namespace kwikup {

// --deliver, --queue and the mailbox settings: the settings given are kept first, then the
// queue goes to the mailbox or is listed. The result is the exit status.
int runDeliveryCommand(const CommandLine& line);

}  // namespace kwikup
