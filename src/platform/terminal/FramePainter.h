#pragma once

#include "platform/terminal/ScreenFrame.h"
#include "platform/terminal/TerminalCodes.h"

#include <optional>
#include <string>

namespace kwikup {

// Turns successive screen frames into the bytes that bring a terminal from what it shows
// to the new frame: only changed cells, the cheapest cursor moves, colour changes and
// erase operations it knows of. The frame takes the terminal's top-left 80 x 25 cells; the
// rest of a larger terminal is never touched.
class FramePainter {
public:
    explicit FramePainter(TerminalCodes codes);

    // The terminal's size, 25 x 80 until told otherwise. A change repaints everything.
    void setTerminalSize(int rows, int columns);
    std::string paint(const ScreenFrame& frame, const CursorView& cursor);
    // The bytes that leave the terminal usable: colours reset, cursor shown in its
    // start-up shape and colour at `at`.
    std::string release(const CursorView& at);
    // The cursor's start-up shape and colour, for an outside program.
    std::string restoreCursor();
    // Scrolls the terminal's rows `top` to `bottom` (from 0) up one, whatever they show, and
    // takes note of it; the new bottom row is painted with the next frame. Nothing is sent
    // before the first frame. `terminalRows` is the height to give the scrolling back.
    std::string scrollUp(int top, int bottom, int terminalRows, std::uint8_t attribute);
    // The terminal has been written to by someone else, or given back for a while: repaint
    // everything next time, the cursor's visibility, shape and colour included.
    void forgetScreen();
    // Moves the terminal's cursor to `at` and sets the colours of `attribute`.
    std::string prepareWriteAt(const CursorView& at, std::uint8_t attribute);
    // Someone else wrote at the cursor: its place and the colours are no longer known.
    void forgetCursor();
    // What the terminal told of its cursor at start-up; an empty shape means the shape
    // cannot be given back, so it is never changed.
    void setStartupCursor(std::string shape);
    // Likewise an empty colour: the cursor's colour is then never changed.
    void setStartupCursorColor(std::string color);

    const TerminalCodes& terminalCodes() const { return codes; }

private:
    struct Position {
        int row = 0;
        int column = 0;
        // The cursor waits behind the last column for the next character.
        bool pendingWrap = false;
    };

    std::string movement(const std::optional<Position>& from, int row, int column) const;
    std::string forwardOnRow(int row, int from, int to) const;
    void moveTo(std::string& out, int row, int column);
    void setAttribute(std::string& out, std::uint8_t attribute);
    void setBackgroundFor(std::string& out, std::uint8_t attribute);
    std::optional<Position> afterWriting(int row, int lastColumn) const;
    void paintRow(std::string& out, const ScreenFrame& frame, int row, bool known);
    bool clearInBackground(std::string& out, const ScreenFrame& frame);
    void showCursorAs(std::string& out, const ScreenFrame& frame, const CursorView& cursor);

    TerminalCodes codes;
    int terminalRows = screenRows;
    int terminalColumns = screenColumns;
    std::optional<ScreenFrame> shown;
    std::optional<Position> at;
    std::optional<std::uint8_t> colors;
    bool cursorVisible = true;
    std::optional<CursorShape> shape;
    // The PC colour the cursor was given, when it was.
    std::optional<int> cursorColor;
};

// The X11 name of a PC text colour (0-15), e.g. "rgb:ff/ff/55" for yellow.
std::string x11ColorOfPc(int color);

}  // namespace kwikup
