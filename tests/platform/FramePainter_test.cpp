#include "platform/FramePainter.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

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
    ScreenFrame frame = blueScreen();
    painter.paint(frame, {5, 10, true, CursorShape::underline});
    frame[cellIndex(4, 9)].character = 'x';
    // The cursor was on the cell, so only the character and nothing else goes out.
    EXPECT_EQ(painter.paint(frame, {5, 11, true, CursorShape::underline}), "x");
    frame[cellIndex(9, 0)] = Cell{'y', 0x07};
    EXPECT_EQ(painter.paint(frame, {5, 11, true, CursorShape::underline}),
              "\x1b[10;1H\x1b[37;40my\x1b[5;11H");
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
    painter.paint(blueScreen(), {});
    EXPECT_EQ(painter.paint(blueScreen(), {3, 4, true, CursorShape::lowerHalf}), "\x1b[3;4H\x1b[?25h\x1b[1 q");
    EXPECT_EQ(painter.paint(blueScreen(), {3, 4, true, CursorShape::underline}), "\x1b[3 q");
    EXPECT_EQ(painter.paint(blueScreen(), {3, 4, false, CursorShape::underline}), "\x1b[?25l");
    EXPECT_EQ(painter.release({7, 1, false, CursorShape::underline}), "\x1b[7;1H\x1b[0m\x1b[?25h\x1b[0 q");

    // A shape that cannot be given back at the end is never changed.
    FramePainter unchanged(ecma48Codes(true));
    unchanged.setStartupCursor("");
    unchanged.paint(blueScreen(), {});
    EXPECT_EQ(unchanged.paint(blueScreen(), {3, 4, true, CursorShape::lowerHalf}), "\x1b[3;4H\x1b[?25h");
}

TEST(FramePainter, TheCursorTakesTheForegroundOfItsCellAndGetsTheTerminalsColourBack) {
    TerminalCodes codes = ecma48Codes(true);
    codes.setCursorColor = [](const std::string& color) { return "<" + color + ">"; };
    codes.startupCursorColor = "<own>";
    FramePainter painter(codes);
    ScreenFrame frame = blueScreen();
    frame[cellIndex(2, 9)] = Cell{'w', 0x1C};
    painter.paint(frame, {});
    EXPECT_EQ(painter.paint(frame, {3, 5, true, CursorShape::underline}),
              "\x1b[3;5H\x1b[?25h\x1b[3 q<rgb:ff/ff/55>");
    // Along cells of the same colour only the move goes out (here by writing the blank
    // again); onto light red the colour follows.
    EXPECT_EQ(painter.paint(frame, {3, 6, true, CursorShape::underline}), " ");
    EXPECT_EQ(painter.paint(frame, {3, 10, true, CursorShape::underline}), "\x1b[4C<rgb:ff/55/55>");
    EXPECT_EQ(painter.release({3, 10, true, CursorShape::underline}), "\x1b[0m\x1b[?25h<own>\x1b[0 q");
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
    FramePainter painter(ecma48Codes(true));
    ScreenFrame frame = blueScreen();
    frame[cellIndex(0, 0)] = Cell{'T', 0x74};
    frame[cellIndex(0, 1)] = Cell{'B', 0x9C};
    frame[cellIndex(0, 2)] = Cell{'y', 0x1E};
    frame[cellIndex(0, 3)] = Cell{'r', 0x1C};
    const std::string bytes = painter.paint(frame, {});
    EXPECT_EQ(bytes.substr(0, 23), "\x1b[?25l\x1b[1;1H\x1b[0;31;47mT");
    EXPECT_NE(bytes.find("T\x1b[5;91;44mB\x1b[0;93;44my\x1b[91mr"), std::string::npos);

    // With eight colours, bright is bold, and only a reset takes bold away.
    TerminalCodes eight = ecma48Codes(true);
    eight.brightByBold = true;
    FramePainter bold(eight);
    const std::string boldBytes = bold.paint(frame, {});
    EXPECT_NE(boldBytes.find("T\x1b[5;1;44mB\x1b[0;1;33;44my\x1b[31mr"), std::string::npos);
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
