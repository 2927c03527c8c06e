#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// The text in lines of at most `width` characters, broken at blanks; only a word longer
// than a line is broken inside. The blanks at a break go.
std::vector<std::string> wrapAtBlanks(std::string_view text, int width);

}  // namespace kwikup
