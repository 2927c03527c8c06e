#pragma once

#include "console/Console.h"

#include <string>

namespace kwikup::testing {

// The characters of one screen row (1-25), columns `from` to `to`.
inline std::string rowText(const Console& screen, int row, int from = 1, int to = screenColumns) {
    std::string text;
    for (int c = from; c <= to; ++c) text += static_cast<char>(screen.cell(row, c).character);
    return text;
}

// The same for a frame that a device was shown.
inline std::string rowText(const ScreenFrame& frame, int row, int from = 1, int to = screenColumns) {
    std::string text;
    for (int c = from; c <= to; ++c) text += static_cast<char>(frame[cellIndex(row - 1, c - 1)].character);
    return text;
}

inline std::string extendedKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

}  // namespace kwikup::testing
