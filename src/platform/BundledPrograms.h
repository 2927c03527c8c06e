#pragma once

#include <string>

namespace kwikup {

// Where the environment names no command interpreter (no COMSPEC), names the one that came
// with this program: `interpreterFromProgram` (a path relative to the directory of the
// running program, as the installation lays it out), or else `command` beside the program,
// as in the build directory. The directory of the program then also goes first on the
// PATH, for the 7plus that came with it. With COMSPEC set, the environment stays as it is.
void offerBundledPrograms(const std::string& interpreterFromProgram);

}  // namespace kwikup
