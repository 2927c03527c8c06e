#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kwikup {

// Where the environment names no command interpreter (no COMSPEC), names the one that came
// with this program: `interpreterFromProgram` (a path relative to the directory of the
// running program, as the installation lays it out), or else `command` beside the program,
// as in the build directory. The directory of the program then also goes first on the
// PATH, for the 7plus that came with it. With COMSPEC set, the environment stays as it is.
void offerBundledPrograms(const std::string& interpreterFromProgram);

// The 7plus encoder the operator installed: the one KWIKUP_ENCODER names (made absolute),
// else the first `7plus` program on the PATH outside the current directory; nothing when
// there is none. A file of the station directory is never taken for it unless
// KWIKUP_ENCODER names it: strangers' mail lands there.
std::optional<std::string> findInstalledEncoder();

// The files of the current directory that the command interpreter's own search would run
// for the command 7plus: 7plus, 7plus.com, 7plus.exe or 7plus.bat in any letter case; not
// `installed` (findInstalledEncoder's), which the job does run.
std::vector<std::string> encoderLookalikesHere(const std::optional<std::string>& installed);

}  // namespace kwikup
