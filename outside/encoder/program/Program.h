#pragma once

#include "RunOutcome.h"

#include <string>
#include <vector>

namespace kwikup::sevenplus {

// The 7plus program on the command line `words` (without the program's name), in the
// working directory; what it prints goes to `out`, with DOS line ends, but for the messages
// that say something failed, which go to `errors` so that they are seen when `out` is a file.
// `--help` and `--version` print to `out` with plain line ends.
int runSevenplus(const std::vector<std::string>& words, const Printer& out, const Printer& errors);
// The same with every message in `out`.
int runSevenplus(const std::vector<std::string>& words, const Printer& out);

}  // namespace kwikup::sevenplus
