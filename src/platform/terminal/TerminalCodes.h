#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kwikup {

// A change of the terminal's colours: what to switch on, in the terminal's colour numbers
// (ANSI order, 8-15 the bright ones); -1 leaves a colour as it is.
struct ColorChange {
    bool reset = false;
    bool blink = false;
    bool bold = false;
    int foreground = -1;
    int background = -1;
};

// The control strings that put the screen model on one kind of terminal, padding already
// dealt with. Functions that may be empty stand for operations the terminal lacks.
struct TerminalCodes {
    // Row and column count from 0.
    std::function<std::string(int row, int column)> moveCursor;
    std::function<std::string(int column)> moveToColumn;
    std::function<std::string(int count)> moveForward;
    std::string forwardOne;
    std::string backOne;
    std::function<std::string(const ColorChange&)> changeColors;
    // Bright foregrounds are bold with the normal colour, where the terminal has 8 colours.
    bool brightByBold = false;
    // Limits scrolling to rows `top` to `bottom` (from 0); the cursor goes home.
    std::function<std::string(int top, int bottom)> setScrollRegion;
    // Whether erasing fills cells with the current background colour rather than the
    // terminal's default one: only then do the erase operations give PC cells.
    bool backgroundColorErase = false;
    std::string clearScreen;
    std::string eraseLineEnd;
    std::function<std::string(int count)> eraseCharacters;
    // `count` copies of a printable ASCII character.
    std::function<std::string(char character, int count)> repeatCharacter;
    // Writing into the last column leaves the cursor there until the next character, which
    // goes to the start of the next row.
    bool deferredWrap = false;
    std::string hideCursor;
    std::string showCursor;
    // Empty where the terminal cannot change the cursor's shape.
    std::string underlineCursor;
    std::string blockCursor;
    std::string startupCursor;
    // The cursor's colour as X11 names it ("rgb:ff/ff/55"); empty where it cannot be set.
    std::function<std::string(const std::string& x11Color)> setCursorColor;
    std::string startupCursorColor;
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

// Whether $TERM begins with `prefix` ("xterm", "linux").
bool terminalNameStartsWith(std::string_view prefix);

// How terminfo padding ("$<5>", "$<20*/>") is to be handled on one terminal.
struct PaddingRule {
    // The terminal keeps up by flow control: only mandatory padding ("/") is delayed.
    bool xonXoff = true;
    // Below this rate no padding is needed at all; 0 when the entry names none.
    long paddingBaudRate = 0;
    long baudRate = 38400;
    // The character that pads; none where the terminal has no pad character.
    bool hasPadCharacter = true;
    char padCharacter = '\0';
};

// The string with its padding markers replaced as tputs does: by enough pad characters to
// fill the delay at the line's rate where the delay is needed, by nothing where it is not.
std::string applyPadding(std::string_view capability, const PaddingRule& rule);

}  // namespace kwikup
