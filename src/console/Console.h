#pragma once

#include "platform/terminal/ConsoleDevice.h"
#include "platform/terminal/ScreenFrame.h"

#include <cstdint>
#include <deque>
#include <string_view>

namespace kwikup {

// A foreground (0-31, 16 and up blinking) and background (0-15, shown modulo 8) number of
// the PC text palette.
struct ColorPair {
    int foreground = 7;
    int background = 0;
};

std::uint8_t attributeOf(ColorPair colors);

// Thrown by pollKey when keyboard input that is not a terminal has run out: the program
// ends at once, normally.
struct KeyboardEnded {};

// Thrown by the line input when it takes Ctrl+C or Ctrl+Break: the run is abandoned
// through the break ending.
struct BreakRequested {};

// The system's one text console: the 25 x 80 screen model with its cursor, text window,
// colours and key queue, shown through a ConsoleDevice.
class Console {
public:
    explicit Console(ConsoleDevice& device);

    void setColors(int foreground, int background);
    void clearWindow();
    void setTextWindow(int top, int bottom);
    void locate(int row, int column);
    void printLine(std::string_view text);
    Key pollKey();
    Key waitKey();
    void beep();
    void pause(std::int32_t seconds);
    void handOver();
    void takeBack();
    void release();

    // The character-writing and line-end rules, for the line editor.
    void writeCharacter(std::uint8_t character);
    void lineEnd();
    // Places the cursor without the window test (the line editor walks its own cells).
    void placeCursor(int row, int column);

    // The key queue as the line editor reads it: Ctrl+Break is not dropped here.
    // Waits with the cursor shown in `shape` until a key is queued; false when the
    // keyboard has ended and nothing is queued.
    bool waitForQueuedKey(CursorShape shape);
    bool hasQueuedKey();
    const Key& nextQueuedKey() const { return keyQueue.front(); }
    Key takeQueuedKey();
    void discardTypeAhead();
    // Waits for any key, Ctrl+Break included, and takes it; nothing is shown.
    void takeAnyKey();

    // Writes to the standard output at the cursor, for the program's endings.
    void writeStandardOutput(std::string_view text);
    bool standardStreamsAreConsole() const;
    // Waits about `tickCount` ticks whatever is typed.
    void delay(std::uint64_t tickCount);

    // Brings the display up to date.
    void refresh();

    int cursorRow() const { return row; }
    int cursorColumn() const { return column; }
    int windowTop() const { return top; }
    int windowBottom() const { return bottom; }
    ColorPair colors() const { return currentColors; }
    std::uint8_t attribute() const { return currentAttribute; }
    bool cursorVisible() const { return cursorShown; }
    const Cell& cell(int screenRow, int screenColumn) const;
    const ScreenFrame& frame() const { return cells; }

private:
    void scrollWindowUp();
    void blankRow(int screenRow);
    CursorView cursorView() const;

    ConsoleDevice& device;
    ScreenFrame cells{};
    int row = 1;
    int column = 1;
    int top = 1;
    int bottom = 24;
    ColorPair currentColors{7, 0};
    std::uint8_t currentAttribute = 7;
    bool cursorShown = false;
    CursorShape shownShape = CursorShape::underline;
    std::deque<Key> keyQueue;
};

// The system's one console, installed by the program's start-up (or a test) for as long
// as a ConsoleInstallation lives.
Console& console();

class ConsoleInstallation {
public:
    explicit ConsoleInstallation(Console& installed);
    ~ConsoleInstallation();
    ConsoleInstallation(const ConsoleInstallation&) = delete;
    ConsoleInstallation& operator=(const ConsoleInstallation&) = delete;

private:
    Console* previous;
};

}  // namespace kwikup
