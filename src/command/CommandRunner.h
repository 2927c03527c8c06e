#pragma once

#include <string>
#include <vector>

namespace kwikup {

// The longest command line the interpreter takes behind its "/C ".
inline constexpr std::size_t maximumCommandLength = 124;

// The host path of the command interpreter: the rest of the first environment entry that
// begins exactly "COMSPEC=", or else \COMMAND.COM in the root of the current drive.
std::string findInterpreter(char* const* environment);

// Hands one command line to the command interpreter on the console's terminal and waits
// until it has ended, and gives its exit status (128 + the signal that ended it). The
// interpreter and what it starts share `stationLock` (-1 for none). Raises RunFailure for a
// line over 124 characters, and when the interpreter cannot be started. `environment`:
// entries NAME=value that the interpreter gets in place of ours.
int runCommand(const std::string& commandLine, int stationLock = -1, const std::vector<std::string>& environment = {});

}  // namespace kwikup
