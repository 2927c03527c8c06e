#pragma once

#include <array>
#include <cstdint>

namespace kwikup {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

// One character cell of the PC text screen: a code page 437 code and an attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;
    bool operator==(const Cell&) const = default;
};

// The 25 rows of 80 cells, row-major; rows and columns count from 0 here.
using ScreenFrame = std::array<Cell, screenRows * screenColumns>;

inline constexpr int cellIndex(int row0, int column0) { return row0 * screenColumns + column0; }

enum class CursorShape { underline, lowerHalf };

// Where and how the screen shows its cursor; row 1-25, column 1-80.
struct CursorView {
    int row = 1;
    int column = 1;
    bool visible = false;
    CursorShape shape = CursorShape::underline;
    bool operator==(const CursorView&) const = default;
};

}  // namespace kwikup
