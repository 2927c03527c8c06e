#pragma once

#include <string>
#include <string_view>

namespace kwikup {

// What `--version` prints for one of the programs: name, version and licence, as GNU tools
// give them, with plain line ends. The programs beside kwikup name the package they come with.
inline std::string versionText(std::string_view program) {
    const std::string name = program == "kwikup" ? std::string(program) : std::string(program) + " (kwikup)";
    return name +
           " " KWIKUP_VERSION "\n"
           "Copyright (C) 2026 QZ0XWV and the kwikup authors.\n"
           "License GPL-2.0-or-later: GNU GPL version 2 or later <https://gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace kwikup
