#pragma once

#include <functional>
#include <string>

namespace kwikup {

// The control strings that put the screen model on one kind of terminal.
struct TerminalCodes {
    // Row and column count from 0.
    std::function<std::string(int row, int column)> moveCursor;
    // PC colours: foreground 0-15, background 0-7.
    std::function<std::string(int foreground, int background, bool blink)> setColors;
    // Limits scrolling to rows `top` to `bottom` (from 0); the cursor goes home.
    std::function<std::string(int top, int bottom)> setScrollRegion;
    std::string clearScreen;
    std::string hideCursor;
    std::string showCursor;
    // Empty where the terminal cannot change the cursor's shape.
    std::string underlineCursor;
    std::string blockCursor;
    std::string startupCursor;
    std::string resetColors;
    std::string bellSound = "\a";
    // Whether code page 437 glyphs go out as UTF-8; otherwise only 32-126 show as they are.
    bool utf8 = true;
};

// Plain ECMA-48 (ANSI) control functions, which every terminal emulator of today reads.
TerminalCodes ecma48Codes(bool utf8);

// Looks up the terminal of $TERM in terminfo, for the display on `fd`; true when found.
bool setUpTerminfo(int fd);

// The codes of the terminal that setUpTerminfo found, ECMA-48 where terminfo has nothing.
TerminalCodes terminfoCodes(bool utf8);

}  // namespace kwikup
