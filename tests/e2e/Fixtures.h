#pragma once

#include "e2e/Tmux.h"

#include <string>

namespace kwikup::e2e {

// A definition file as the configuration dialogue leaves it, with callsign SB OLD.
inline const std::string configuredFile = "@@top\r\nSB OLD\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n";
inline const std::string titleBar =
    "              KWIKUP       Ver. 1.4 (English version)       QZ0XWV              ";
inline const std::string trapMessage = "Try again and don't forget to configure!";

// The program itself, started without the launcher.
inline std::string kwikup() { return binaryDirectory() + "/kwikup"; }

}  // namespace kwikup::e2e
