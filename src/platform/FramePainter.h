#pragma once

#include "platform/ScreenFrame.h"
#include "platform/TerminalCodes.h"

#include <optional>
#include <string>

namespace kwikup {

// Turns successive screen frames into the bytes that bring a terminal from what it shows
// to the new frame: only changed cells, the cheapest cursor moves it knows of.
class FramePainter {
public:
    explicit FramePainter(TerminalCodes codes);

    std::string paint(const ScreenFrame& frame, const CursorView& cursor);
    // The bytes that leave the terminal usable: colours reset, cursor shown in its
    // start-up shape at `at`.
    std::string release(const CursorView& at);
    // Scrolls the terminal's rows `top` to `bottom` (from 0) up one, whatever they show, and
    // takes note of it; the new bottom row is painted with the next frame. Nothing is sent
    // before the first frame. `terminalRows` is the height to give the scrolling back.
    std::string scrollUp(int top, int bottom, int terminalRows, std::uint8_t attribute);
    // The terminal has been written to by someone else: repaint everything next time.
    void forgetScreen();
    // Moves the terminal's cursor to `at` and sets the colours of `attribute`.
    std::string prepareWriteAt(const CursorView& at, std::uint8_t attribute);
    // Someone else wrote at the cursor: its place and the colours are no longer known.
    void forgetCursor();

    const TerminalCodes& terminalCodes() const { return codes; }

private:
    void moveTo(std::string& out, int row0, int column0);
    void setAttribute(std::string& out, std::uint8_t attribute);
    void putGlyph(std::string& out, std::uint8_t character);
    void showCursorAs(std::string& out, const CursorView& cursor);

    TerminalCodes codes;
    std::optional<ScreenFrame> shown;
    // Where the terminal's cursor stands, when known.
    std::optional<std::pair<int, int>> at;
    std::optional<std::uint8_t> colors;
    bool cursorVisible = true;
    std::optional<CursorShape> shape;
};

}  // namespace kwikup
