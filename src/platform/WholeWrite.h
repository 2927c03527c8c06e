#pragma once

#include <string_view>

namespace kwikup {

// Writes all of `bytes` to `descriptor`, again after an interrupted or partial write; false,
// with errno set, when the descriptor takes no more. Async-signal-safe: the terminal's
// signal handlers give it back with it.
bool writeWhole(int descriptor, std::string_view bytes);

}  // namespace kwikup
