#include "platform/terminal/FramePainter.h"

#include "support/TerminalModel.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

using testing::TerminalModel;
using testing::expectShows;

ScreenFrame blueScreen() {
    ScreenFrame frame;
    frame.fill(Cell{' ', 0x1E});
    return frame;
}

TEST(FramePainter, TheFirstFrameIsDrawnWholeWithTheCursorHidden) {
    FramePainter painter(ecma48Codes(true));
    const std::string bytes = painter.paint(blueScreen(), {});
    EXPECT_EQ(bytes.substr(0, 6), "\x1b[?25l");
    EXPECT_NE(bytes.find("\x1b[0;93;44m"), std::string::npos);
    // Erasing would give the terminal's default colours: every blank is written, with one
    // move per row.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), 2000);
    EXPECT_LT(bytes.size(), 2000u + 25 * 10 + 40);

    // Where erasing takes the background colour, a clear in blue does it all.
    TerminalCodes erasing = ecma48Codes(true);
    erasing.backgroundColorErase = true;
    FramePainter cleared(erasing);
    EXPECT_EQ(cleared.paint(blueScreen(), {}), "\x1b[?25l\x1b[0;93;44m\x1b[H\x1b[2J");
}

TEST(FramePainter, AnUnchangedFrameSendsNothing) {
    FramePainter painter(ecma48Codes(true));
    painter.paint(blueScreen(), {});
    EXPECT_EQ(painter.paint(blueScreen(), {}), "");
}

TEST(FramePainter, OnlyChangedCellsAreSent) {
    FramePainter painter(ecma48Codes(true));
    TerminalModel model(25, 80);
    ScreenFrame frame = blueScreen();
    model.feed(painter.paint(frame, {5, 10, true, CursorShape::underline}));
    frame[cellIndex(4, 9)].character = 'x';
    // The cursor was on the cell, so only the character and nothing else goes out.
    const std::string typed = painter.paint(frame, {5, 11, true, CursorShape::underline});
    EXPECT_EQ(typed, "x");
    model.feed(typed);
    // Elsewhere: a move there, the colours, the character and a move back.
    frame[cellIndex(9, 0)] = Cell{'y', 0x07};
    const std::string elsewhere = painter.paint(frame, {5, 11, true, CursorShape::underline});
    model.feed(elsewhere);
    expectShows(model, frame, "a cell elsewhere");
    EXPECT_EQ(model.cursor().row, 4);
    EXPECT_EQ(model.cursor().col, 10);
    EXPECT_LE(elsewhere.size(), 23u);
}

TEST(FramePainter, AScrollMovesWhatTheTerminalShowsAndRepaintsOnlyTheNewRow) {
    FramePainter painter(ecma48Codes(true));
    EXPECT_EQ(painter.scrollUp(1, 23, 25, 0x1E), "");  // nothing shown yet
    ScreenFrame frame = blueScreen();
    frame[cellIndex(10, 0)].character = 'a';
    painter.paint(frame, {});
    EXPECT_EQ(painter.scrollUp(1, 23, 30, 0x1E), "\x1b[2;24r\x1b[24;1H\n\x1b[1;30r");
    ScreenFrame scrolled = blueScreen();
    scrolled[cellIndex(9, 0)].character = 'a';
    // The moved cells are as the terminal shows them; only the bottom row goes out again.
    const std::string bytes = painter.paint(scrolled, {});
    EXPECT_EQ(bytes, "\x1b[24;1H" + std::string(80, ' '));
}

TEST(FramePainter, CursorShapesAndVisibility) {
    FramePainter painter(ecma48Codes(true));
    TerminalModel model(25, 80);
    model.feed(painter.paint(blueScreen(), {}));
    EXPECT_FALSE(model.cursorVisible);
    struct Step {
        CursorView cursor;
        bool visible;
        int shape;
        std::size_t budget;
    };
    // The lower half of the cell is as near as these terminals come: a block.
    const Step steps[] = {
        {{3, 4, true, CursorShape::lowerHalf}, true, VTERM_PROP_CURSORSHAPE_BLOCK, 17},
        {{3, 4, true, CursorShape::underline}, true, VTERM_PROP_CURSORSHAPE_UNDERLINE, 5},
        {{3, 4, false, CursorShape::underline}, false, VTERM_PROP_CURSORSHAPE_UNDERLINE, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.budget);
        const std::string bytes = painter.paint(blueScreen(), step.cursor);
        model.feed(bytes);
        EXPECT_EQ(model.cursorVisible, step.visible);
        EXPECT_EQ(model.cursorShape, step.shape);
        EXPECT_EQ(model.cursor().row, 2);
        EXPECT_EQ(model.cursor().col, 3);
        EXPECT_LE(bytes.size(), step.budget);
    }
    // At the end the cursor stands where asked, shows, and has the terminal's own shape back,
    // and the colours are the terminal's.
    const std::string released = painter.release({7, 1, false, CursorShape::underline});
    model.feed(released + "z");
    EXPECT_TRUE(model.cursorVisible);
    EXPECT_EQ(model.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_EQ(model.cursor().row, 6);
    EXPECT_EQ(model.cursor().col, 1);
    const VTermScreenCell typed = model.cell(6, 0);
    EXPECT_EQ(typed.chars[0], static_cast<std::uint32_t>('z'));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&typed.bg));
    EXPECT_LE(released.size(), 21u);

    // A shape that cannot be given back at the end is never changed.
    FramePainter unchanged(ecma48Codes(true));
    unchanged.setStartupCursor("");
    unchanged.paint(blueScreen(), {});
    const std::string shown = unchanged.paint(blueScreen(), {3, 4, true, CursorShape::lowerHalf});
    EXPECT_EQ(shown.find(" q"), std::string::npos);
    EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos);
}

TEST(FramePainter, TheCursorTakesTheForegroundOfItsCellAndGetsTheTerminalsColourBack) {
    TerminalCodes codes = ecma48Codes(true);
    codes.setCursorColor = [](const std::string& color) { return "<" + color + ">"; };
    codes.startupCursorColor = "<own>";
    FramePainter painter(codes);
    TerminalModel model(25, 80);
    // Feeds the terminal what the painter sends, and gives the cursor colours set on the way.
    auto feed = [&model](const std::string& bytes) {
        std::string colours;
        std::string rest;
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            if (bytes[at] != '<') {
                rest += bytes[at];
                continue;
            }
            const std::size_t end = bytes.find('>', at);
            colours += bytes.substr(at, end + 1 - at);
            at = end;
        }
        model.feed(rest);
        return colours;
    };
    ScreenFrame frame = blueScreen();
    frame[cellIndex(2, 9)] = Cell{'w', 0x1C};
    feed(painter.paint(frame, {}));
    struct Step {
        int column;
        std::string colours;
        std::size_t budget;
    };
    // Along cells of the same colour only the move goes out; onto light red the colour follows.
    const Step steps[] = {{5, "<rgb:ff/ff/55>", 31}, {6, "", 1}, {10, "<rgb:ff/55/55>", 18}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.column);
        const std::string bytes = painter.paint(frame, {3, step.column, true, CursorShape::underline});
        EXPECT_EQ(feed(bytes), step.colours);
        EXPECT_EQ(model.cursor().row, 2);
        EXPECT_EQ(model.cursor().col, step.column - 1);
        EXPECT_TRUE(model.cursorVisible);
        EXPECT_LE(bytes.size(), step.budget);
        expectShows(model, frame, "the cursor moved");
    }
    const std::string released = painter.release({3, 10, true, CursorShape::underline});
    EXPECT_EQ(feed(released), "<own>");
    EXPECT_EQ(model.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_LE(released.size(), 20u);
}

TEST(FramePainter, GlyphsOfCodePage437) {
    FramePainter painter(ecma48Codes(true));
    painter.paint(blueScreen(), {});
    ScreenFrame frame = blueScreen();
    frame[cellIndex(0, 0)].character = 1;
    frame[cellIndex(0, 1)].character = 0xC9;
    frame[cellIndex(0, 2)].character = 0xE1;
    EXPECT_EQ(painter.paint(frame, {}), "\x1b[1;1H\xE2\x98\xBA\xE2\x95\x94\xC3\x9F");

    FramePainter plain(ecma48Codes(false));
    plain.paint(blueScreen(), {});
    EXPECT_EQ(plain.paint(frame, {}), "\x1b[1;1H???");
}

TEST(FramePainter, ColoursChangeByWhatDiffersAndResetOnlyToTurnSomethingOff) {
    ScreenFrame frame = blueScreen();
    frame[cellIndex(0, 0)] = Cell{'T', 0x74};
    frame[cellIndex(0, 1)] = Cell{'B', 0x9C};
    frame[cellIndex(0, 2)] = Cell{'y', 0x1E};
    frame[cellIndex(0, 3)] = Cell{'r', 0x1C};
    // With eight colours, bright is bold, and only a reset takes bold away.
    TerminalCodes eight = ecma48Codes(true);
    eight.brightByBold = true;
    struct Terminal {
        const char* what;
        TerminalCodes codes;
        std::size_t budget;
    };
    // Every blank of the frame is written (2000 bytes), with one move per row.
    const Terminal terminals[] = {{"sixteen colours", ecma48Codes(true), 2207}, {"eight colours", eight, 2208}};
    for (const Terminal& terminal : terminals) {
        FramePainter painter(terminal.codes);
        TerminalModel model(25, 80);
        const std::string bytes = painter.paint(frame, {});
        model.feed(bytes);
        expectShows(model, frame, terminal.what);
        EXPECT_LE(bytes.size(), terminal.budget) << terminal.what;
    }
}

TEST(FramePainter, AfterTheLastColumnTheCursorIsMovedExplicitly) {
    FramePainter painter(ecma48Codes(true));
    ScreenFrame frame = blueScreen();
    painter.paint(frame, {});
    frame[cellIndex(2, 79)].character = 'a';
    frame[cellIndex(3, 0)].character = 'b';
    EXPECT_EQ(painter.paint(frame, {}), "\x1b[3;80Ha\x1b[4;1Hb");
}

}  // namespace
}  // namespace kwikup
