/*
 * Drives the console against a fake device and compares cells, cursor, colours and elapsed ticks
 * with what the screen must show. Text goes into an 80 by 25 grid in which a text window scrolls
 * on its own and row 25 stays apart, reachable but not scrolled with it. Keys are scripted on the
 * device, either queued at once or due at a later tick, and the device's clock shows how long a
 * wait took. Tests that need the usual layout call setUpSystemScreen first; the others start from
 * the console's initial state.
 */
#include "console/Console.h"
#include "ground/RunFailure.h"
#include "support/FakeConsoleDevice.h"
#include "support/ScreenText.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

using testing::extendedKey;
using testing::FakeConsoleDevice;
using testing::rowText;

class ConsoleTest : public ::testing::Test {
protected:
    // The screen as the system sets it up: blue, title window on row 1, text window 2-24.
    void setUpSystemScreen() {
        // The clearing comes before the window is narrowed, because it then still covers row 1.
        // Yellow 14 on 9 gives attribute 30, which later tests compare with.
        screen.setColors(14, 9);
        screen.clearWindow();
        screen.setTextWindow(2, 24);
    }

    FakeConsoleDevice device;
    Console screen{device};
};

TEST_F(ConsoleTest, BeforeTheSystemSetsItUpTheWindowIsRows1To24InGreyOnBlack) {
    screen.locate(1, 1);
    screen.printLine("first");
    EXPECT_EQ(screen.cell(1, 1), (Cell{'f', 7}));
    screen.locate(25, 1);
    screen.printLine("last");
    // Row 25's line end scrolls rows 1 to 24 and leaves row 25 where it is.
    EXPECT_EQ(rowText(screen, 1, 1, 5), "     ");
    EXPECT_EQ(rowText(screen, 25, 1, 4), "last");
    EXPECT_EQ(screen.cursorRow(), 24);
}

TEST_F(ConsoleTest, ColorPairsMapToAttributes) {
    struct Case { int foreground, background, attribute; };
    // The low four bits of the foreground are kept, the background loses its bit 8 and moves up by
    // four bits, and a foreground of 16 or more adds 128. For 14 on 9 that is 14 + 1 * 16 = 30;
    // for 31 on 15 it is 15 + 7 * 16 + 128 = 255.
    for (const Case& c : {Case{14, 9, 30}, Case{4, 7, 116}, Case{12, 9, 28}, Case{7, 0, 7}, Case{31, 15, 255},
                          Case{16, 0, 128}}) {
        screen.setColors(c.foreground, c.background);
        EXPECT_EQ(screen.attribute(), c.attribute) << c.foreground << "," << c.background;
    }
}

TEST_F(ConsoleTest, FirstClearWindowBlanksTheWholeScreenInBodyColours) {
    // Text in the initial colours, so that a cell the clearing misses differs in character or
    // attribute.
    screen.printLine("junk");
    screen.setColors(14, 9);
    screen.clearWindow();
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
            ASSERT_EQ(screen.cell(r, c), (Cell{' ', 30})) << r << "," << c;
        }
    }
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ConsoleTest, OutOfRangeOperationsFailAndChangeNothing) {
    setUpSystemScreen();
    screen.locate(5, 5);
    // Runs one call that must fail with number 5, then checks that colours, window and cursor are
    // still those set above. As nothing may change, the calls below can follow each other without
    // a new setup.
    const auto expectFailure = [&](auto operation) {
        try {
            operation();
            ADD_FAILURE() << "no RunFailure";
        } catch (const RunFailure& failure) {
            EXPECT_EQ(failure.failureNumber, 5);
        }
        EXPECT_EQ(screen.attribute(), 30);
        EXPECT_EQ(screen.windowTop(), 2);
        EXPECT_EQ(screen.windowBottom(), 24);
        EXPECT_EQ(screen.cursorRow(), 5);
        EXPECT_EQ(screen.cursorColumn(), 5);
    };
    expectFailure([&] { screen.setColors(32, 0); });
    expectFailure([&] { screen.setColors(0, 16); });
    expectFailure([&] { screen.setColors(-1, 0); });
    // Row 1 is on the screen but above the window, so the cursor may not go there.
    expectFailure([&] { screen.locate(1, 1); });
    expectFailure([&] { screen.locate(3, 81); });
    expectFailure([&] { screen.locate(3, 0); });
    expectFailure([&] { screen.setTextWindow(0, 24); });
    // A window whose top lies below its bottom is refused, although both rows exist.
    expectFailure([&] { screen.setTextWindow(5, 4); });
    expectFailure([&] { screen.setTextWindow(2, 26); });
}

TEST_F(ConsoleTest, LocateAcceptsTheWindowAndRow25) {
    setUpSystemScreen();
    // Row 25 can be reached even while the window ends at row 24. It may also become the window's
    // bottom, as the last step shows.
    screen.locate(25, 1);
    EXPECT_EQ(screen.cursorRow(), 25);
    screen.locate(24, 80);
    EXPECT_EQ(screen.cursorColumn(), 80);
    screen.setTextWindow(2, 25);
    EXPECT_EQ(screen.windowBottom(), 25);
}

TEST_F(ConsoleTest, EightyCharacterLineFillsTheRowWithoutAnEmptyRowBehind) {
    screen.locate(1, 1);
    // The 80th character leaves the wrap pending, so the line end moves from row 1 to row 2 and
    // not on to row 3.
    screen.printLine(std::string(80, 'T'));
    EXPECT_EQ(rowText(screen, 1), std::string(80, 'T'));
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ConsoleTest, BlanksFromColumnTwoLeaveColumnOneAndEndOnTheNextRow) {
    setUpSystemScreen();
    screen.locate(17, 1);
    screen.printLine("X");
    screen.locate(17, 2);
    // 79 blanks from column 2 end exactly in column 80. They fit, so they are not moved to the
    // next row, and the X in column 1 stays.
    screen.printLine(std::string(79, ' '));
    EXPECT_EQ(screen.cell(17, 1).character, 'X');
    EXPECT_EQ(screen.cursorRow(), 18);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ConsoleTest, TextThatDoesNotFitStartsOnTheNextRow) {
    setUpSystemScreen();
    screen.locate(5, 70);
    // Columns 70 to 80 have room for 11 characters. The 20 do not fit, so the whole text starts in
    // column 1 of row 6 and the rest of row 5 stays blank.
    screen.printLine(std::string(20, 'a'));
    EXPECT_EQ(rowText(screen, 5, 70, 80), std::string(11, ' '));
    EXPECT_EQ(rowText(screen, 6, 1, 20), std::string(20, 'a'));
    screen.locate(8, 1);
    // 100 characters fit in no row, so from column 1 they are simply broken: 80 on row 8 and 20 on
    // row 9.
    screen.printLine(std::string(100, 'b'));
    EXPECT_EQ(rowText(screen, 8), std::string(80, 'b'));
    EXPECT_EQ(rowText(screen, 9, 1, 21), std::string(20, 'b') + ' ');
}

TEST_F(ConsoleTest, WritingColumn80DefersTheWrap) {
    setUpSystemScreen();
    screen.locate(3, 80);
    screen.writeCharacter('x');
    EXPECT_EQ(screen.cursorRow(), 3);
    // Column 81 stands for a full row whose wrap is still to come; the next character performs it
    // and lands in column 1 of row 4.
    EXPECT_EQ(screen.cursorColumn(), 81);
    screen.writeCharacter('y');
    EXPECT_EQ(screen.cell(4, 1).character, 'y');
    EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST_F(ConsoleTest, LineEndOnTheBottomRowScrollsOnlyTheWindow) {
    setUpSystemScreen();
    // Written without printLine, whose own line end on row 24 would scroll.
    const auto put = [&](int row, const std::string& text) {
        screen.locate(row, 1);
        for (char c : text) screen.writeCharacter(static_cast<std::uint8_t>(c));
    };
    for (int r = 2; r <= 24; ++r) put(r, "row" + std::to_string(r));
    put(25, "status");
    // Changed after the rows were written in attribute 30, so that the row scrolled in can be seen
    // to take the current colours.
    screen.setColors(7, 0);
    screen.locate(24, 10);
    screen.lineEnd();
    EXPECT_EQ(rowText(screen, 2, 1, 4), "row3");
    EXPECT_EQ(rowText(screen, 23, 1, 5), "row24");
    EXPECT_EQ(rowText(screen, 24), std::string(80, ' '));
    EXPECT_EQ(screen.cell(24, 1).attribute, 7);
    EXPECT_EQ(rowText(screen, 25, 1, 6), "status");
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ConsoleTest, LineEndOnRow25ScrollsTheWindowAndStaysOnItsBottom) {
    setUpSystemScreen();
    screen.locate(2, 1);
    // The text's own line end only moves the cursor to row 3; the one on row 25 below scrolls row
    // 2 out of the window.
    screen.printLine("top");
    screen.locate(25, 1);
    screen.lineEnd();
    EXPECT_EQ(rowText(screen, 2, 1, 3), "   ");
    EXPECT_EQ(screen.cursorRow(), 24);
}

TEST_F(ConsoleTest, ClearWindowKeepsRowsOutsideTheWindowButRow25) {
    screen.setColors(14, 9);
    screen.clearWindow();
    screen.setColors(4, 7);
    screen.printLine("title");
    screen.setColors(14, 9);
    screen.setTextWindow(2, 24);
    screen.locate(25, 1);
    // The line end on row 25 scrolls the window but leaves the status text, so there is something
    // for clearWindow to remove.
    screen.printLine("status");
    screen.setColors(7, 0);
    screen.clearWindow();
    EXPECT_EQ(rowText(screen, 1, 1, 5), "title");
    EXPECT_EQ(screen.cell(1, 1).attribute, 116);
    EXPECT_EQ(screen.cell(25, 1), (Cell{' ', 7}));
    EXPECT_EQ(screen.cell(2, 80), (Cell{' ', 7}));
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ConsoleTest, PollKeyGivesKeysInOrderAndDropsCtrlBreak) {
    EXPECT_EQ(screen.pollKey(), "");
    // Ctrl-Break is skipped and the key behind it is returned in the same call, whereas Ctrl-C
    // comes through as an ordinary key. With nothing but Ctrl-Break queued the answer is the empty
    // string, as with no key at all.
    device.type({extendedKey(60), ctrlBreakKey, "\x03", extendedKey(59)});
    EXPECT_EQ(screen.pollKey(), extendedKey(60));
    EXPECT_EQ(screen.pollKey(), "\x03");
    EXPECT_EQ(screen.pollKey(), extendedKey(59));
    device.type({ctrlBreakKey});
    EXPECT_EQ(screen.pollKey(), "");
}

TEST_F(ConsoleTest, WaitKeyWaitsForTheNextKeyWithTheCursorHidden) {
    device.typeLater("a", 40);
    EXPECT_EQ(screen.waitKey(), "a");
    // The wait ends at the very tick the key arrives.
    EXPECT_EQ(device.now, 40u);
    EXPECT_FALSE(device.shownCursor.visible);
}

TEST_F(ConsoleTest, PauseCountsTicks) {
    struct Case { int seconds; std::uint64_t ticks; };
    // A second is 18.2 ticks and the product is rounded to the nearest tick: 3 seconds are 54.6,
    // so 55, and 4 are 72.8, so 73.
    for (const Case& c : {Case{1, 18}, Case{2, 36}, Case{3, 55}, Case{4, 73}, Case{5, 91}, Case{8, 146}, Case{10, 182}}) {
        const std::uint64_t start = device.now;
        screen.pause(c.seconds);
        EXPECT_EQ(device.now - start, c.ticks) << c.seconds;
    }
}

TEST_F(ConsoleTest, KeyDuringPauseEndsItAndStaysQueued) {
    device.typeLater("\r", 10);
    // Two seconds would be 36 ticks, but the key arriving at tick 10 ends the pause. It is not
    // consumed, so the next pollKey returns it.
    screen.pause(2);
    EXPECT_EQ(device.now, 10u);
    EXPECT_EQ(screen.pollKey(), "\r");
}

TEST_F(ConsoleTest, KeysQueuedBeforeAPauseDoNotShortenIt) {
    // Only a key that arrives during the pause ends it. These two were there before, so all 55
    // ticks pass and both keys remain in order.
    device.typeText("ab");
    screen.pause(3);
    EXPECT_EQ(device.now, 55u);
    EXPECT_EQ(screen.pollKey(), "a");
    EXPECT_EQ(screen.pollKey(), "b");
}

TEST_F(ConsoleTest, PauseWithoutLimitWaitsForAKey) {
    // Zero, a negative number and 131072 all mean no time limit; only the key ends these pauses.
    for (int seconds : {0, -1, 131072}) {
        device.typeLater("k", 100000);
        screen.pause(seconds);
        EXPECT_EQ(screen.pollKey(), "k");
    }
}

TEST_F(ConsoleTest, BeepRingsTheBellAndChangesNoCell) {
    setUpSystemScreen();
    const ScreenFrame before = screen.frame();
    screen.beep();
    EXPECT_EQ(device.bells, 1);
    EXPECT_EQ(screen.frame(), before);
}

TEST_F(ConsoleTest, KeyboardInputThatEndsEndsPollKey) {
    device.terminalKeyboard = false;
    device.endAfterScript = true;
    device.typeText("x");
    EXPECT_EQ(screen.pollKey(), "x");
    // Once the input has ended, pollKey throws instead of returning the empty string, which would
    // look like a keyboard with no key waiting yet.
    EXPECT_THROW(screen.pollKey(), KeyboardEnded);
}

TEST_F(ConsoleTest, TakeBackBelowTheWindowPerformsALineEnd) {
    setUpSystemScreen();
    screen.locate(2, 1);
    screen.printLine("first");
    screen.locate(6, 1);
    screen.handOver();
    EXPECT_TRUE(device.shownCursor.visible);
    EXPECT_EQ(device.shownCursor.row, 6);
    // Row 25 lies below the window, so taking back scrolls the window by one row and puts the
    // cursor in column 1 of row 24. The child's column 30 is dropped, and the text on row 2 is
    // scrolled away.
    device.cursorLeftByChild = CursorView{25, 30, true, CursorShape::underline};
    screen.takeBack();
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(rowText(screen, 2, 1, 5), "     ");
    EXPECT_FALSE(screen.cursorVisible());
}

}  // namespace
}  // namespace kwikup
