#pragma once

#include "console/Console.h"

#include <string>
#include <string_view>

namespace kwikup {

// The longest line the operator can type.
inline constexpr std::size_t maximumLineLength = 255;

// Shows the prompt at the cursor and lets the operator type and edit one line, which
// Enter returns whole. Ctrl+C and Ctrl+Break throw BreakRequested; keyboard input that
// is not a terminal and ends before a carriage return raises RunFailure.
std::string readLine(Console& screen, std::string_view prompt);

}  // namespace kwikup
