#pragma once

#include "console/Console.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kwikup {

// The longest line the operator can type.
inline constexpr std::size_t maximumLineLength = 255;

// Shows the prompt at the cursor and lets the operator type and edit one line, which
// Enter returns whole. Ctrl+C and Ctrl+Break throw BreakRequested; keyboard input that
// is not a terminal and ends before a carriage return raises RunFailure.
std::string readLine(Console& screen, std::string_view prompt);

// Why an answer is refused, or nothing when it is taken.
using AnswerRefusal = std::function<std::optional<std::string>(const std::string&)>;

// Asks at (row, 2) until `refusalOf` has no warning for the answer. A refused answer gets
// the bell and its warning on the row below for two seconds (a key ends the pause and stays
// queued for the next answer); then both rows are blanked from column 2 and the question
// comes again.
std::string askUntilAccepted(Console& screen, int row, std::string_view prompt, const AnswerRefusal& refusalOf);

}  // namespace kwikup
