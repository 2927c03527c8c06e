/*
 * Works out the bytes that turn what a terminal shows into a new frame, and returns them for the
 * caller to send. Three optional records stand for the terminal's state: `shown` for its cells,
 * `at` for its cursor and `colors` for the attribute in force, each empty while unknown. Code that
 * adds bytes has to keep these records in step, because later choices rest on them. A paint with
 * no known screen tries to clear it first; then the rows are compared and painted one by one, and
 * the cursor is placed last. The strings must be sent complete and in order.
 */
#include "platform/terminal/FramePainter.h"

#include "platform/Cp437.h"

#include <array>
#include <utility>

namespace kwikup {

namespace {

// PC colour numbers 0-7 in the order of the ANSI colours.
constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<const char*, 16> pcPalette = {
    "rgb:00/00/00", "rgb:00/00/aa", "rgb:00/aa/00", "rgb:00/aa/aa", "rgb:aa/00/00", "rgb:aa/00/aa",
    "rgb:aa/55/00", "rgb:aa/aa/aa", "rgb:55/55/55", "rgb:55/55/ff", "rgb:55/ff/55", "rgb:55/ff/ff",
    "rgb:ff/55/55", "rgb:ff/55/ff", "rgb:ff/ff/55", "rgb:ff/ff/ff"};

// How far a cursor moved back one cell at a time is still worth it.
constexpr int longestStepBack = 8;

bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }
int backgroundOf(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }

bool isBlank(const Cell& cell) { return cell.character == ' '; }

// A blank shows only its background: its foreground and blinking cannot be seen.
bool looksSame(const Cell& a, const Cell& b) {
    if (a.character != b.character) return false;
    return a.attribute == b.attribute || (isBlank(a) && backgroundOf(a.attribute) == backgroundOf(b.attribute));
}

bool isAscii(std::uint8_t character) { return character >= 32 && character <= 126; }

// The bytes for one cell. Without UTF-8 a code outside printable ASCII becomes '?', and code 0 a
// space, so that each cell still takes one column.
std::string glyphOf(std::uint8_t character, bool utf8) {
    std::string out;
    if (isAscii(character)) {
        out += static_cast<char>(character);
    } else if (utf8) {
        appendUtf8(out, cp437Glyph(character));
    } else {
        out += character == 0 ? ' ' : '?';
    }
    return out;
}

}  // namespace

// The mask keeps the index inside the table: 14 gives "rgb:ff/ff/55", and 16 would give the entry
// of 0.
std::string x11ColorOfPc(int color) { return pcPalette[static_cast<std::size_t>(color & 15)]; }

FramePainter::FramePainter(TerminalCodes terminalCodes) : codes(std::move(terminalCodes)) {}

void FramePainter::setTerminalSize(int rows, int columns) {
    if (rows == terminalRows && columns == terminalColumns) return;
    terminalRows = rows;
    terminalColumns = columns;
    forgetScreen();
}

void FramePainter::setStartupCursor(std::string startupShape) {
    // With the shape codes empty, showCursorAs leaves the shape alone. They are not kept
    // elsewhere, so a later call with a shape does not bring them back.
    if (startupShape.empty()) {
        codes.underlineCursor.clear();
        codes.blockCursor.clear();
    }
    codes.startupCursor = std::move(startupShape);
}

void FramePainter::setStartupCursorColor(std::string color) {
    if (color.empty()) codes.setCursorColor = nullptr;
    codes.startupCursorColor = std::move(color);
}

// The bytes from column `from` to a later column `to` on the same row. Going from 10 to 12 with
// ESC[2C takes four bytes; if the two cells show "ab" in the colours now set, writing "ab" again
// takes two.
std::string FramePainter::forwardOnRow(int row, int from, int to) const {
    if (from == to) return {};
    std::string best = codes.moveForward ? codes.moveForward(to - from) : codes.moveCursor(row, to);
    if (to - from == 1 && !codes.forwardOne.empty() && codes.forwardOne.size() < best.size()) best = codes.forwardOne;
    // Writing again what the cells already show, where the colours allow it.
    if (shown && colors && to - from < static_cast<int>(best.size())) {
        std::string again;
        for (int c = from; c < to; ++c) {
            const Cell& cell = (*shown)[cellIndex(row, c)];
            // Only ASCII is written again: it is one byte a cell, which is what the length test
            // above counts on.
            const bool fits = isAscii(cell.character) &&
                              (cell.attribute == *colors ||
                               (isBlank(cell) && backgroundOf(cell.attribute) == backgroundOf(*colors)));
            if (!fits) return best;
            again += static_cast<char>(cell.character);
        }
        best = std::move(again);
    }
    return best;
}

// Starts from the absolute move, which works from anywhere, and takes a relative one only if it is
// shorter. With an unknown start the absolute move is the only choice.
std::string FramePainter::movement(const std::optional<Position>& from, int row, int column) const {
    std::string best = codes.moveCursor(row, column);
    if (!from) return best;
    const auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (from->row == row) {
        // A cursor waiting to wrap is not yet at rest on its column: the next character would go
        // to the following row. So it needs a move even to the same column, and the steps relative
        // to its column are ruled out below.
        if (!from->pendingWrap && from->column == column) return {};
        if (codes.moveToColumn) consider(codes.moveToColumn(column));
        consider("\r" + forwardOnRow(row, 0, column));
        if (!from->pendingWrap && column > from->column) consider(forwardOnRow(row, from->column, column));
        if (!from->pendingWrap && column < from->column && from->column - column <= longestStepBack &&
            !codes.backOne.empty()) {
            std::string back;
            for (int c = column; c < from->column; ++c) back += codes.backOne;
            consider(std::move(back));
        }
    } else if (row == from->row + 1) {
        // Not by wrapping behind the last column: terminals that rewrap their lines when
        // resized would then take two rows for one.
        consider("\r\n" + forwardOnRow(row, 0, column));
    }
    return best;
}

void FramePainter::moveTo(std::string& out, int row, int column) {
    out += movement(at, row, column);
    at = Position{row, column, false};
}

// Where the cursor stands after a character in `lastColumn`. On a terminal wider than the frame,
// column 80 is an ordinary place. Empty means it cannot be told, which forces an absolute move
// next.
std::optional<FramePainter::Position> FramePainter::afterWriting(int row, int lastColumn) const {
    if (lastColumn + 1 < screenColumns) return Position{row, lastColumn + 1, false};
    if (terminalColumns > screenColumns) return Position{row, screenColumns, false};
    // Behind the last column the terminal's cursor waits for a wrap, where it is known to.
    if (codes.deferredWrap) return Position{row, lastColumn, true};
    return std::nullopt;
}

void FramePainter::setAttribute(std::string& out, std::uint8_t attribute) {
    if (colors == attribute) return;
    const auto bold = [this](std::uint8_t a) { return codes.brightByBold && (a & 0x08) != 0; };
    // Attribute 0x1E has foreground 6, ANSI 3, made 11 by the bright bit, and background 1, ANSI
    // 4. Where bold gives the brightness, the foreground stays 3 and bold is set beside it.
    const auto foreground = [this](std::uint8_t a) {
        const int ansi = ansiOfPc[a & 7];
        return (a & 0x08) != 0 && !codes.brightByBold ? ansi + 8 : ansi;
    };
    const auto background = [](std::uint8_t a) { return ansiOfPc[backgroundOf(a)]; };
    ColorChange change;
    // A colour change can switch blinking and bold on but not off; only a reset does that. The
    // reset also loses both colours, so everything is stated again. Going from 0x1E to 0x17 takes
    // this path where brightness is bold.
    if (!colors || (blinks(*colors) && !blinks(attribute)) || (bold(*colors) && !bold(attribute))) {
        change = {true, blinks(attribute), bold(attribute), foreground(attribute), background(attribute)};
    } else {
        change.blink = blinks(attribute) && !blinks(*colors);
        change.bold = bold(attribute) && !bold(*colors);
        if (foreground(attribute) != foreground(*colors)) change.foreground = foreground(attribute);
        if (background(attribute) != background(*colors)) change.background = background(attribute);
    }
    out += codes.changeColors(change);
    colors = attribute;
}

// For blanks and erasing, where only the background counts. The foreground and blink bits in force
// are kept, which saves bytes: with 0x1E set, a blank of 0x07 leads to 0x0E.
void FramePainter::setBackgroundFor(std::string& out, std::uint8_t attribute) {
    if (!colors) {
        setAttribute(out, attribute);
    } else if (backgroundOf(*colors) != backgroundOf(attribute)) {
        setAttribute(out, static_cast<std::uint8_t>((*colors & 0x8F) | (attribute & 0x70)));
    }
}

bool FramePainter::clearInBackground(std::string& out, const ScreenFrame& frame) {
    // Only where clearing gives the PC's cells and touches nothing beyond them.
    if (!codes.backgroundColorErase || codes.clearScreen.empty() || terminalRows != screenRows ||
        terminalColumns != screenColumns)
        return false;
    // Blanks are counted by background, and the commonest wins, the lower number on a tie. With
    // 1200 blanks on blue and 300 on black, the screen is cleared in blue and only the 300 and the
    // text remain to be painted.
    std::array<int, 8> blanks{};
    for (const Cell& cell : frame) {
        if (isBlank(cell)) ++blanks[static_cast<std::size_t>(backgroundOf(cell.attribute))];
    }
    int background = 0;
    for (int b = 1; b < 8; ++b) {
        if (blanks[static_cast<std::size_t>(b)] > blanks[static_cast<std::size_t>(background)]) background = b;
    }
    if (blanks[static_cast<std::size_t>(background)] == 0) return false;
    std::uint8_t attribute = 0;
    for (const Cell& cell : frame) {
        if (isBlank(cell) && backgroundOf(cell.attribute) == background) {
            attribute = cell.attribute;
            break;
        }
    }
    setBackgroundFor(out, attribute);
    out += codes.clearScreen;
    at = Position{0, 0, false};
    ScreenFrame cleared;
    // `colors` has a value here in every case, since setBackgroundFor sets it when it was unknown.
    // The cleared cells are noted with exactly that attribute.
    cleared.fill(Cell{' ', *colors});
    shown = cleared;
    return true;
}

// Paints the changed cells of one row, run by run, choosing for each run the way that costs the
// fewest bytes. `shown` must hold a frame even when `known` is false, as the painted cells are
// noted in it.
void FramePainter::paintRow(std::string& out, const ScreenFrame& frame, int row, bool known) {
    const auto changed = [&](int c) { return !known || !looksSame(frame[cellIndex(row, c)], (*shown)[cellIndex(row, c)]); };
    int c = 0;
    while (c < screenColumns) {
        if (!changed(c)) {
            ++c;
            continue;
        }
        const Cell cell = frame[cellIndex(row, c)];
        int end = c + 1;
        while (end < screenColumns && looksSame(frame[cellIndex(row, end)], cell)) ++end;
        // The run goes from `c` to `end` over cells that look alike, but is painted only up to its
        // last change. If it spans columns 10 to 19 and 10, 11 and 15 have changed, `last` is 15
        // and `count` 6; 12 to 14 are simply written again.
        int last = c;
        for (int k = c; k < end; ++k) {
            if (changed(k)) last = k;
        }
        const int count = last - c + 1;
        int next = last + 1;
        while (next < screenColumns && !changed(next)) ++next;

        // The candidates: the characters (or a repeat of one), erasing the run, erasing the
        // rest of the row; each with the move to the next change on this row.
        const std::string glyph = glyphOf(cell.character, codes.utf8);
        std::string written;
        for (int k = 0; k < count; ++k) written += glyph;
        if (codes.repeatCharacter && isAscii(cell.character) && count > 1) {
            std::string repeated = codes.repeatCharacter(static_cast<char>(cell.character), count);
            if (repeated.size() < written.size()) written = std::move(repeated);
        }
        // The way to the next change counts too, because writing moves the cursor along and
        // erasing does not. Five blanks before a change cost 5 bytes written, against 4 for ESC[5X
        // and up to 4 more for the move. For 40 blanks it is 40 against about 10.
        const auto costFrom = [&](const std::optional<Position>& after, std::size_t bytes) {
            return bytes + (next < screenColumns ? movement(after, row, next).size() : 0);
        };
        const Position here{row, c, false};
        enum class Way { write, eraseCharacters, eraseLine } way = Way::write;
        std::size_t best = movement(at, row, c).size() + costFrom(afterWriting(row, last), written.size());
        std::string erase;
        // Without background colour erase, erased cells need not take the colour set, so blanks
        // are written.
        if (isBlank(cell) && codes.backgroundColorErase) {
            const std::size_t toHere = movement(at, row, c).size();
            if (codes.eraseCharacters) {
                std::string candidate = codes.eraseCharacters(count);
                if (const std::size_t cost = toHere + costFrom(here, candidate.size()); cost < best) {
                    best = cost;
                    way = Way::eraseCharacters;
                    erase = std::move(candidate);
                }
            }
            // Erasing to the end of the row would reach past the screen on a wider terminal.
            if (end == screenColumns && terminalColumns == screenColumns && !codes.eraseLineEnd.empty()) {
                // No onward move is added: the run reaches the end of the row, so no change can
                // follow it.
                if (const std::size_t cost = toHere + codes.eraseLineEnd.size(); cost < best) {
                    best = cost;
                    way = Way::eraseLine;
                    erase = codes.eraseLineEnd;
                }
            }
        }

        // The move comes before the colours, as its cost was reckoned with those still in force.
        moveTo(out, row, c);
        if (isBlank(cell)) {
            setBackgroundFor(out, cell.attribute);
        } else {
            setAttribute(out, cell.attribute);
        }
        const int covered = way == Way::eraseLine ? screenColumns - c : count;
        if (way == Way::write) {
            out += written;
            at = afterWriting(row, last);
        } else {
            // Erasing leaves the cursor where it is, so `at` stays as moveTo set it.
            out += erase;
        }
        // A blank may have been drawn with another foreground than is noted here; looksSame does
        // not tell the two apart.
        for (int k = c; k < c + covered; ++k) (*shown)[cellIndex(row, k)] = frame[cellIndex(row, k)];
        c += covered;
    }
}

// A hidden cursor is not moved. For a visible one, row and column count from 1 and must lie within
// the frame, since they also pick the cell that gives the colour.
void FramePainter::showCursorAs(std::string& out, const ScreenFrame& frame, const CursorView& cursor) {
    if (!cursor.visible) {
        if (cursorVisible) out += codes.hideCursor;
        cursorVisible = false;
        return;
    }
    moveTo(out, cursor.row - 1, cursor.column - 1);
    // Shown first: showing the cursor sets its size on some terminals (the Linux console).
    if (!cursorVisible) out += codes.showCursor;
    cursorVisible = true;
    if (shape != cursor.shape && !codes.underlineCursor.empty()) {
        out += cursor.shape == CursorShape::underline ? codes.underlineCursor : codes.blockCursor;
        shape = cursor.shape;
    }
    // As on the PC, the cursor shows in the foreground colour of the cell it stands on.
    if (codes.setCursorColor) {
        const int color = frame[cellIndex(cursor.row - 1, cursor.column - 1)].attribute & 0x0F;
        if (cursorColor != color) out += codes.setCursorColor(x11ColorOfPc(color));
        cursorColor = color;
    }
}

std::string FramePainter::paint(const ScreenFrame& frame, const CursorView& cursor) {
    std::string out;
    bool known = shown.has_value();
    if (!known) {
        // Hidden while the whole screen is drawn, so it does not race across it.
        if (cursorVisible) out += codes.hideCursor;
        cursorVisible = false;
        known = clearInBackground(out, frame);
        // paintRow needs a frame to note cells in. As `known` stays false, it still takes every
        // cell as changed.
        if (!known) shown = frame;
    }
    for (int r = 0; r < screenRows; ++r) paintRow(out, frame, r, known);
    showCursorAs(out, frame, cursor);
    return out;
}

// A line feed on the bottom row of a scroll region moves up that region alone. The region is set
// before the cursor, because setting it may move the cursor, and afterwards it is widened to the
// whole height again.
std::string FramePainter::scrollUp(int top, int bottom, int rows, std::uint8_t attribute) {
    if (!shown) return {};
    std::string out = codes.setScrollRegion(top, bottom);
    out += codes.moveCursor(bottom, 0);
    // Terminals that fill a new row with the current background then show it in its colour.
    setAttribute(out, attribute);
    out += '\n';
    out += codes.setScrollRegion(0, rows - 1);
    at.reset();
    ScreenFrame& frame = *shown;
    // From the top down, so that each row is copied before it is overwritten.
    for (int r = top; r < bottom; ++r) {
        for (int c = 0; c < screenColumns; ++c) frame[cellIndex(r, c)] = frame[cellIndex(r + 1, c)];
    }
    // Elsewhere the new row counts as unknown, unlike any cell.
    const std::uint8_t newRow = codes.backgroundColorErase ? attribute : static_cast<std::uint8_t>(~attribute);
    for (int c = 0; c < screenColumns; ++c) frame[cellIndex(bottom, c)] = Cell{' ', newRow};
    return out;
}

// `at` and `colors` describe the terminal before the caller's text. Once that is written,
// forgetCursor has to follow, or later moves would start from the wrong place.
std::string FramePainter::prepareWriteAt(const CursorView& cursor, std::uint8_t attribute) {
    std::string out;
    moveTo(out, cursor.row - 1, cursor.column - 1);
    setAttribute(out, attribute);
    return out;
}

// The next move is then absolute and the next colour change starts with a reset. The cells in
// `shown` are kept.
void FramePainter::forgetCursor() {
    at.reset();
    colors.reset();
}

void FramePainter::forgetScreen() {
    shown.reset();
    forgetCursor();
    // Taken as visible, so that the next paint sends the hiding code whatever the real state is.
    cursorVisible = true;
    shape.reset();
    cursorColor.reset();
}

std::string FramePainter::restoreCursor() {
    std::string out;
    if (codes.setCursorColor) out += codes.startupCursorColor;
    // Forgotten along with the shape, so that the next visible cursor is given both anew.
    cursorColor.reset();
    out += codes.startupCursor;
    shape.reset();
    return out;
}

std::string FramePainter::release(const CursorView& cursor) {
    std::string out;
    moveTo(out, cursor.row - 1, cursor.column - 1);
    out += codes.resetColors;
    colors.reset();
    out += codes.showCursor;
    cursorVisible = true;
    // After showCursor, which on some terminals sets the cursor's size and would undo the shape.
    out += restoreCursor();
    return out;
}

}  // namespace kwikup
