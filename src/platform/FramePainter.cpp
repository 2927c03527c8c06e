/*
 * Keeps a model of what the terminal shows (cells, cursor place, colours, cursor shape and
 * visibility) and returns only the bytes that the model says are needed. An empty optional means
 * unknown, which forces the next move, colour or full repaint to be sent. Nothing is written here:
 * the model is updated as the bytes are built, so the caller has to send every returned string, in
 * order. After other output the caller has to call forgetCursor or forgetScreen, or later
 * differences start from a wrong state.
 */
#include "platform/FramePainter.h"

#include "platform/Cp437.h"

#include <utility>

namespace kwikup {

FramePainter::FramePainter(TerminalCodes terminalCodes) : codes(std::move(terminalCodes)) {}

void FramePainter::moveTo(std::string& out, int row0, int column0) {
    if (at && at->first == row0 && at->second == column0) return;
    out += codes.moveCursor(row0, column0);
    at = {row0, column0};
}

// Bits 0-3 are the foreground, 4-6 the background and bit 7 a flag of its own: 0x9E gives 14, 1
// and true.
void FramePainter::setAttribute(std::string& out, std::uint8_t attribute) {
    if (colors == attribute) return;
    out += codes.setColors(attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0);
    colors = attribute;
}

void FramePainter::putGlyph(std::string& out, std::uint8_t character) {
    if (character >= 32 && character <= 126) {
        out += static_cast<char>(character);
    } else if (codes.utf8) {
        appendUtf8(out, cp437Glyph(character));
    } else {
        // One character goes out for every code, so the column count kept in paint still holds.
        out += character == 0 ? ' ' : '?';
    }
}

void FramePainter::showCursorAs(std::string& out, const CursorView& cursor) {
    if (!cursor.visible) {
        if (cursorVisible) out += codes.hideCursor;
        cursorVisible = false;
        return;
    }
    // CursorView counts rows and columns from 1, moveTo from 0.
    moveTo(out, cursor.row - 1, cursor.column - 1);
    if (shape != cursor.shape) {
        out += cursor.shape == CursorShape::underline ? codes.underlineCursor : codes.blockCursor;
        shape = cursor.shape;
    }
    if (!cursorVisible) out += codes.showCursor;
    cursorVisible = true;
}

std::string FramePainter::paint(const ScreenFrame& frame, const CursorView& cursor) {
    std::string out;
    const bool repaint = !shown.has_value();
    if (repaint) {
        // Hidden while the whole screen is drawn, so it does not race across it.
        if (cursorVisible) out += codes.hideCursor;
        cursorVisible = false;
        out += codes.clearScreen;
        at.reset();
    }
    for (int r = 0; r < screenRows; ++r) {
        for (int c = 0; c < screenColumns; ++c) {
            const Cell& cell = frame[cellIndex(r, c)];
            if (!repaint && cell == (*shown)[cellIndex(r, c)]) continue;
            moveTo(out, r, c);
            setAttribute(out, cell.attribute);
            putGlyph(out, cell.character);
            // Behind the last column the terminal's cursor waits for a wrap: not a place to rely on.
            if (c + 1 < screenColumns) {
                // The terminal has advanced by itself, so a run of changed cells in a row needs
                // just one move.
                at = {r, c + 1};
            } else {
                at.reset();
            }
        }
    }
    shown = frame;
    showCursorAs(out, cursor);
    return out;
}

std::string FramePainter::scrollUp(int top, int bottom, int terminalRows, std::uint8_t attribute) {
    if (!shown) return {};
    std::string out = codes.setScrollRegion(top, bottom);
    at.reset();
    moveTo(out, bottom, 0);
    // Terminals that fill a new row with the current background then show it in its colour.
    setAttribute(out, attribute);
    // At the bottom row of the scroll region a line feed moves that region alone up.
    out += '\n';
    out += codes.setScrollRegion(0, terminalRows - 1);
    at.reset();
    // The model is shifted like the terminal, so the next paint finds the moved rows unchanged and
    // sends little more than the new bottom row.
    ScreenFrame& frame = *shown;
    for (int r = top; r < bottom; ++r) {
        for (int c = 0; c < screenColumns; ++c) frame[cellIndex(r, c)] = frame[cellIndex(r + 1, c)];
    }
    // Not every terminal colours the new row: it counts as unknown, unlike any cell.
    for (int c = 0; c < screenColumns; ++c) frame[cellIndex(bottom, c)] = Cell{' ', static_cast<std::uint8_t>(~attribute)};
    return out;
}

// The caller's own output then moves the cursor unseen, so forgetCursor has to follow it before
// the next paint.
std::string FramePainter::prepareWriteAt(const CursorView& cursor, std::uint8_t attribute) {
    std::string out;
    moveTo(out, cursor.row - 1, cursor.column - 1);
    setAttribute(out, attribute);
    return out;
}

void FramePainter::forgetCursor() {
    at.reset();
    colors.reset();
}

// Cursor visibility and shape stay as last sent; only cells, place and colours become unknown.
void FramePainter::forgetScreen() {
    shown.reset();
    forgetCursor();
}

std::string FramePainter::release(const CursorView& cursor) {
    std::string out;
    moveTo(out, cursor.row - 1, cursor.column - 1);
    out += codes.resetColors;
    colors.reset();
    out += codes.startupCursor;
    // The start-up shape is neither of the two known ones, so the next visible cursor sends its
    // shape again.
    shape.reset();
    out += codes.showCursor;
    cursorVisible = true;
    return out;
}

}  // namespace kwikup
