/*
 * Feeds scripted keys to readLine and checks both the line it returns and what the screen, cursor
 * and bell show while it is edited. A test either ends its keys with Enter and looks at the
 * result, or lets the script run out so that the editor stops at its wait and the display can be
 * examined. Keys given one by one act as typed by hand; keys queued together act as typed ahead,
 * which the editor handles in larger steps. The standard prompt starts in column 2 of row 9 and is
 * three characters wide, so the input begins in column 5 and 76 characters reach the row's end.
 */
#include "console/LineInput.h"
#include "ground/RunFailure.h"
#include "support/FakeConsoleDevice.h"
#include "support/ScreenText.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

using testing::extendedKey;
using testing::FakeConsoleDevice;
using testing::KeyScriptExhausted;
using testing::rowText;

const Key left = extendedKey(75), right = extendedKey(77), home = extendedKey(71), end = extendedKey(79);
const Key ins = extendedKey(82), del = extendedKey(83), ctrlLeft = extendedKey(115), ctrlRight = extendedKey(116);
const Key ctrlEnd = extendedKey(117), up = extendedKey(72), down = extendedKey(80), f1 = extendedKey(59);
const Key f10 = extendedKey(68), pgUp = extendedKey(73), ctrlHome = extendedKey(119), shiftTab = extendedKey(15);
const Key altX = extendedKey(45), shiftF1 = extendedKey(84);

// Makes one key of each character, so control characters in the text act as editing keys: "abc\b"
// is three letters and a backspace.
std::vector<Key> keysOf(std::string_view text) {
    std::vector<Key> keys;
    for (char c : text) keys.emplace_back(1, c);
    return keys;
}

// Takes the left side by value and extends that copy, so sums can be chained and the operands stay
// as they are.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LineInputTest : public ::testing::Test {
protected:
    LineInputTest() {
        screen.setColors(14, 9);
        screen.clearWindow();
        screen.setTextWindow(2, 24);
    }

    // Types the keys (each a separate step, as typed by hand) after the prompt at (row,
    // column) and stops where the editor waits for the next key.
    void typeAndWait(const std::vector<Key>& keys, int row = 9, int column = 2, std::string_view prompt = "P: ") {
        // A test may call the helpers several times on one console, so what the last call wrote
        // has to go first.
        screen.clearWindow();
        screen.locate(row, column);
        // Each key is due one step after the one before, so the editor finds a single key at a
        // time and never a typed-ahead group.
        for (std::size_t i = 0; i < keys.size(); ++i) device.typeLater(keys[i], i + 1);
        // No Enter is sent. The exception leaves readLine at the wait for the next key, and with
        // it the display and cursor exactly as a user would see them.
        EXPECT_THROW(readLine(screen, prompt), KeyScriptExhausted);
    }

    // Like typeAndWait, but an Enter follows one step behind the last key, and the finished line
    // is returned.
    std::string typeAndEnter(const std::vector<Key>& keys, int row = 9, int column = 2, std::string_view prompt = "P: ") {
        screen.clearWindow();
        screen.locate(row, column);
        for (std::size_t i = 0; i < keys.size(); ++i) device.typeLater(keys[i], i + 1);
        device.typeLater("\r", keys.size() + 1);
        return readLine(screen, prompt);
    }

    FakeConsoleDevice device;
    Console screen{device};
};

// One row of the key table: the keys, the line they must give, and the state of the editor when it
// waits for more.
struct EditCase {
    const char* name;
    std::vector<Key> keys;
    std::string line;
    // Counted from 0 at the start of the line; equal to the line's length when the cursor stands
    // behind the last character.
    std::size_t position;
    bool insertMode;
    // Rings during one pass over the keys.
    int bells;
};

TEST_F(LineInputTest, KeyTable) {
    // Moving the cursor, Ctrl-End, Esc and Ctrl-J switch insert mode off, while backspace and tab
    // keep it. Word moves stop at word starts: in "one two  three" the cursor goes from 14 to 9
    // and then to 4. Without a further word, Ctrl-Right goes to the end of the line. Tab stops are
    // 8 apart, so tab at position 2 writes 6 blanks and at position 8 writes 8, over the text or,
    // in insert mode, before it. Right at the end types a blank.
    const std::vector<EditCase> cases = {
        {"typing", keysOf("abc"), "abc", 3, false, 0},
        {"overwrite", keysOf("abc") + std::vector<Key>{home} + keysOf("X"), "Xbc", 1, false, 0},
        {"insert", keysOf("abc") + std::vector<Key>{home, ins} + keysOf("XY"), "XYabc", 2, true, 0},
        {"ctrl-r switches insert", keysOf("abc") + std::vector<Key>{"\x0b", "\x12"} + keysOf("X"), "Xabc", 1, true, 0},
        {"ins again switches insert off", keysOf("abc") + std::vector<Key>{home, ins, ins} + keysOf("X"), "Xbc", 1, false, 0},
        {"ctrl-r again switches insert off", keysOf("abc") + std::vector<Key>{home, "\x12", ins} + keysOf("XY"), "XYc", 2,
         false, 0},
        {"backspace", keysOf("abc\b"), "ab", 2, false, 0},
        {"backspace at 0 deletes the first", keysOf("abc") + std::vector<Key>{home, "\b"}, "bc", 0, false, 0},
        {"backspace on an empty line", keysOf("\b"), "", 0, false, 0},
        {"backspace keeps insert mode", keysOf("abc") + std::vector<Key>{ins, "\b"} + keysOf("Z"), "abZ", 3, true, 0},
        {"del", keysOf("abc") + std::vector<Key>{home, del}, "bc", 0, false, 0},
        {"del at the end does nothing", keysOf("abc") + std::vector<Key>{del}, "abc", 3, false, 0},
        {"left and right", keysOf("abc") + std::vector<Key>{left, left, right}, "abc", 2, false, 0},
        {"ctrl-] and ctrl-\\", keysOf("abc") + std::vector<Key>{"\x1d", "\x1d", "\x1c"}, "abc", 2, false, 0},
        {"left at 0", std::vector<Key>{left}, "", 0, false, 0},
        {"right at the end types a blank", keysOf("abc") + std::vector<Key>{right}, "abc ", 4, false, 0},
        {"right switches insert off", keysOf("ab") + std::vector<Key>{home, ins, right} + keysOf("X"), "aX", 2, false, 0},
        {"ctrl-left", keysOf("one two  three") + std::vector<Key>{ctrlLeft}, "one two  three", 9, false, 0},
        {"ctrl-left twice", keysOf("one two  three") + std::vector<Key>{ctrlLeft, ctrlLeft}, "one two  three", 4, false, 0},
        {"ctrl-b to 0", keysOf("  ab") + std::vector<Key>{"\x02", "\x02"}, "  ab", 0, false, 0},
        {"ctrl-right", keysOf("one two") + std::vector<Key>{home, ctrlRight}, "one two", 4, false, 0},
        {"ctrl-f to the end", keysOf("one--") + std::vector<Key>{home, "\x06"}, "one--", 5, false, 0},
        {"home and end", keysOf("abc") + std::vector<Key>{home, end}, "abc", 3, false, 0},
        {"ctrl-k and ctrl-n", keysOf("abc") + std::vector<Key>{"\x0b", right, "\x0e"}, "abc", 3, false, 0},
        {"ctrl-end", keysOf("abcdef") + std::vector<Key>{home, right, right, ctrlEnd}, "ab", 2, false, 0},
        {"ctrl-e", keysOf("abcdef") + std::vector<Key>{left, "\x05"}, "abcde", 5, false, 0},
        {"esc", keysOf("abc\x1b"), "", 0, false, 0},
        {"ctrl-u after insert", keysOf("abc") + std::vector<Key>{ins, "\x15"}, "", 0, false, 0},
        {"left switches insert off", keysOf("abc") + std::vector<Key>{ins, left}, "abc", 2, false, 0},
        {"home switches insert off", keysOf("abc") + std::vector<Key>{ins, home}, "abc", 0, false, 0},
        {"end switches insert off", keysOf("abc") + std::vector<Key>{ins, end}, "abc", 3, false, 0},
        {"ctrl-left switches insert off", keysOf("abc") + std::vector<Key>{ins, ctrlLeft}, "abc", 0, false, 0},
        {"ctrl-right switches insert off", keysOf("abc") + std::vector<Key>{ins, ctrlRight}, "abc", 3, false, 0},
        {"ctrl-end switches insert off", keysOf("abc") + std::vector<Key>{ins, ctrlEnd}, "abc", 3, false, 0},
        {"esc switches insert off", keysOf("abc") + std::vector<Key>{ins, "\x1b"}, "", 0, false, 0},
        {"tab to the next stop", keysOf("ab\t"), "ab      ", 8, false, 0},
        {"tab on a stop", keysOf("abcdefgh\t"), "abcdefgh        ", 16, false, 0},
        {"tab overwrites", keysOf("abcdefgh") + std::vector<Key>{home, right, "\t"}, "a       ", 8, false, 0},
        {"tab in insert mode", keysOf("ab") + std::vector<Key>{home, ins, "\t"}, "        ab", 8, true, 0},
        {"ctrl-j does nothing but leave insert", keysOf("ab") + std::vector<Key>{ins, "\n"}, "ab", 2, false, 0},
        {"ctrl-t does nothing", keysOf("ab\x14"), "ab", 2, false, 0},
        {"function keys are silent", keysOf("ab") + std::vector<Key>{f1, f10}, "ab", 2, false, 0},
        {"other keys ring the bell",
         keysOf("ab") + std::vector<Key>{up, down, pgUp, ctrlHome, shiftTab, altX, shiftF1, extendedKey(3), "\x07",
                                         "\x0c", "\x1e", "\x1f"},
         "ab", 2, false, 12},
        {"control characters are typed",
         std::vector<Key>{"\x01", "\x04", "\x0f", "\x10", "\x11", "\x13", "\x16", "\x17", "\x18", "\x19", "\x1a"},
         "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11, false, 0},
        {"8-bit characters are typed", keysOf("\x81\xe1\xff"), "\x81\xe1\xff", 3, false, 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice, first with Enter for the returned line and then without it for the
        // display at the wait.
        EXPECT_EQ(typeAndEnter(c.keys), c.line);
        // The first run rang as well, so only the second is counted.
        device.bells = 0;
        typeAndWait(c.keys);
        EXPECT_EQ(device.bells, c.bells);
        EXPECT_TRUE(device.shownCursor.visible);
        EXPECT_EQ(device.shownCursor.row, 9);
        // The prompt covers columns 2 to 4, so position 0 is shown in column 5.
        EXPECT_EQ(device.shownCursor.column, 5 + static_cast<int>(c.position));
        EXPECT_EQ(device.shownCursor.shape, c.insertMode ? CursorShape::lowerHalf : CursorShape::underline);
        EXPECT_EQ(rowText(screen, 9, 5, 4 + static_cast<int>(c.line.size())), c.line);
        // The cell right behind the line must be blank; after a deletion this finds a character
        // left standing.
        EXPECT_EQ(screen.cell(9, 5 + static_cast<int>(c.line.size())).character, ' ');
    }
}

TEST_F(LineInputTest, PromptIsWrittenAsItIsAndInputFollowsIt) {
    // The prompt has 14 characters with its two blanks, which the editor keeps. They cover columns
    // 2 to 15, so the input starts in column 16.
    EXPECT_EQ(typeAndEnter(keysOf("SB ALL"), 9, 2, "Destination:  "), "SB ALL");
    EXPECT_EQ(rowText(screen, 9, 1, 22), " Destination:  SB ALL ");
    EXPECT_EQ(screen.cell(9, 16).attribute, 30);
    EXPECT_EQ(screen.cursorRow(), 10);
    EXPECT_EQ(screen.cursorColumn(), 1);
    // The cursor shows only while the editor works; it is hidden again once the line is returned.
    EXPECT_FALSE(screen.cursorVisible());
}

TEST_F(LineInputTest, EnterReturnsTheWholeLineAndEndsTheLineFromTheCursorCell) {
    // 100 characters from column 5 of row 9 reach column 24 of row 10; the cursor stands
    // on row 9 when Enter comes, so the line end goes to row 10.
    EXPECT_EQ(typeAndEnter(keysOf(std::string(100, 'x')) + std::vector<Key>{home, right}), std::string(100, 'x'));
    EXPECT_EQ(screen.cursorRow(), 10);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(LineInputTest, APromptEndingInColumn80StartsTheInputOnTheNextRow) {
    // 79 characters from column 2 end in column 80, so the first typed character goes to column 1
    // of row 10.
    const std::string prompt(79, '>');
    EXPECT_EQ(typeAndEnter(keysOf("ab"), 9, 2, prompt), "ab");
    EXPECT_EQ(rowText(screen, 9, 2, 80), prompt);
    EXPECT_EQ(rowText(screen, 10, 1, 3), "ab ");
}

TEST_F(LineInputTest, APromptIsNotMovedWhenItDoesNotFit) {
    // The six characters of the prompt take columns 75 to 80 and stay there. Only the input goes
    // to the next row, unlike text from printLine, which moves as a whole when it does not fit.
    EXPECT_EQ(typeAndEnter(keysOf("z"), 9, 75, "Name: "), "z");
    EXPECT_EQ(rowText(screen, 9, 75, 80), "Name: ");
    EXPECT_EQ(rowText(screen, 10, 1, 2), "z ");
}

TEST_F(LineInputTest, ALineEndingInColumn80ShowsTheCursorOnTheNextRow) {
    // The input starts in column 5; 76 characters end in column 80.
    typeAndWait(keysOf(std::string(76, 'q')));
    EXPECT_EQ(device.shownCursor.row, 10);
    EXPECT_EQ(device.shownCursor.column, 1);
    EXPECT_EQ(typeAndEnter(keysOf(std::string(76, 'q'))), std::string(76, 'q'));
    // The cursor already stood in column 1 of row 10, so the line end goes from there to row 11.
    EXPECT_EQ(screen.cursorRow(), 11);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(LineInputTest, TypingWrapsAndScrollsTheWindowAtItsBottom) {
    typeAndWait(keysOf(std::string(80, 'w')), 24, 2);
    // 76 characters fill row 24 from column 5; the 77th scrolls the window up one row.
    EXPECT_EQ(rowText(screen, 23, 5, 80), std::string(76, 'w'));
    EXPECT_EQ(rowText(screen, 23, 1, 4), " P: ");
    EXPECT_EQ(rowText(screen, 24, 1, 5), "wwww ");
    EXPECT_EQ(device.shownCursor.row, 24);
    // Four characters stand on row 24 after the scroll, so the cursor waits in column 5.
    EXPECT_EQ(device.shownCursor.column, 5);
    // Editing after the scroll still finds the line's cells.
    typeAndWait(keysOf(std::string(80, 'w')) + std::vector<Key>{home} + keysOf("A"), 24, 2);
    // Home has to return to row 23, where the scroll took the start of the line. The A overwrites
    // column 5 there and leaves the cursor in column 6.
    EXPECT_EQ(screen.cell(23, 5).character, 'A');
    EXPECT_EQ(device.shownCursor.row, 23);
    EXPECT_EQ(device.shownCursor.column, 6);
}

TEST_F(LineInputTest, DeletingBlanksTheCellsTheLineNoLongerCovers) {
    // Of the 90 characters 76 stand on row 9 and 14 on row 10. Esc must blank both rows and bring
    // the cursor back to the start of the input.
    typeAndWait(keysOf(std::string(90, 'd')) + std::vector<Key>{"\x1b"});
    EXPECT_EQ(rowText(screen, 9, 5, 80), std::string(76, ' '));
    EXPECT_EQ(rowText(screen, 10, 1, 15), std::string(15, ' '));
    EXPECT_EQ(device.shownCursor.row, 9);
    EXPECT_EQ(device.shownCursor.column, 5);
}

TEST_F(LineInputTest, InsertingMovesTheRestAcrossTheRowEnd) {
    // The 76 characters end in column 80. The X pushes each of them one cell on, so the b leaves
    // row 9 for column 1 of row 10.
    typeAndWait(keysOf(std::string(75, 'a') + "b") + std::vector<Key>{home, ins} + keysOf("X"));
    EXPECT_EQ(screen.cell(9, 5).character, 'X');
    EXPECT_EQ(screen.cell(9, 80).character, 'a');
    EXPECT_EQ(screen.cell(10, 1).character, 'b');
}

TEST_F(LineInputTest, The256thCharacterIsRefusedWithTheBell) {
    // A line holds at most 255 characters; the one typed beyond that is dropped and the rest stays
    // as it was.
    typeAndWait(keysOf(std::string(255, 'm')) + keysOf("n"));
    EXPECT_EQ(device.bells, 1);
    EXPECT_EQ(typeAndEnter(keysOf(std::string(255, 'm')) + keysOf("n")), std::string(255, 'm'));
}

TEST_F(LineInputTest, RightAtTheLimitIsRefusedToo) {
    // At the end of the line Right and tab would both add blanks. With 255 characters there is no
    // room, so each is refused and rings once.
    EXPECT_EQ(typeAndEnter(keysOf(std::string(255, 'm')) + std::vector<Key>{right, "\t"}), std::string(255, 'm'));
    EXPECT_EQ(device.bells, 2);
}

TEST_F(LineInputTest, TypedAheadCharactersGoInStepsOf16AndAStepOverTheLimitIsRefusedWhole) {
    screen.locate(9, 2);
    // type queues the keys at once, unlike typeLater in the helpers, so the editor finds all of
    // them waiting and takes them in groups.
    device.type(keysOf(std::string(250, 'k')));
    device.type(keysOf("0123456789"));
    device.type({"\r"});
    const std::string line = readLine(screen, "P: ");
    // 250 + 10 queued: the steps are 16 characters; the step from 240 to 256 is refused
    // whole, and the last 4 characters then fit.
    EXPECT_EQ(line, std::string(240, 'k') + "6789");
    EXPECT_EQ(device.bells, 1);
    // Nothing is shown while typed keys wait: the display is brought up to date at the bell.
    EXPECT_EQ(device.shows, 1);
}

TEST_F(LineInputTest, AKeyQueuedBeforeTheEditorStartsIsItsFirstKey) {
    // Keys typed before the prompt appears are not thrown away: this Enter ends the line at once,
    // and the result is empty.
    device.type({"\r"});
    screen.locate(9, 2);
    EXPECT_EQ(readLine(screen, "P: "), "");
}

TEST(LineInputBreakTest, CtrlCAndCtrlBreakAbandonBehindTheTypedText) {
    // Each round builds its own device and console, because the Enter queued behind the break key
    // is never read and would otherwise be the next round's first key.
    for (const Key& breakKey : {Key("\x03"), ctrlBreakKey}) {
        FakeConsoleDevice device;
        Console screen{device};
        screen.setTextWindow(2, 24);
        screen.locate(17, 2);
        // Home puts the cursor on the a, so the check below shows that the break first moves it
        // behind the whole text. The prompt covers columns 2 to 14 and abc columns 15 to 17, which
        // makes that column 18.
        device.type(keysOf("abc") + std::vector<Key>{home, ins, breakKey, "\r"});
        EXPECT_THROW(readLine(screen, "Description: "), BreakRequested);
        EXPECT_EQ(rowText(screen, 17, 2, 18), "Description: abc ");
        EXPECT_EQ(screen.cursorRow(), 17);
        EXPECT_EQ(screen.cursorColumn(), 18);
    }
}

TEST_F(LineInputTest, KeyboardInputFromAFile) {
    device.terminalKeyboard = false;
    // Running out of keys now means the end of the input, not an exhausted script.
    device.endAfterScript = true;
    screen.locate(9, 2);
    // The line feed is ignored, so only the carriage return ends the line and "ab" and "cd" become
    // one.
    device.type(keysOf("ab\ncd\r"));
    EXPECT_EQ(readLine(screen, "P: "), "abcd");
    // The input ends without an Enter. The started line is not returned; readLine fails with
    // number 62 instead.
    device.type(keysOf("ef"));
    try {
        readLine(screen, "P: ");
        ADD_FAILURE() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.failureNumber, 62);
    }
}

TEST_F(LineInputTest, ALineBegunBelowTheWindowContinuesOnItsBottomRow) {
    // Row 25 does not scroll with the window: a line that wraps from it goes on at the
    // window's bottom row, every character shown once, and Enter ends it there.
    struct Case {
        std::size_t length;
        int restRow;  // where the characters behind column 80 stand after Enter's scroll
    };
    // The prompt takes columns 1 to 3 of row 25, which leaves room for 77 characters. With 77
    // nothing is left to wrap; with 150 the other 73 go to row 24, and the line end on Enter
    // scrolls them to row 23.
    for (const Case& c : {Case{77, 0}, Case{150, 23}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(typeAndEnter(keysOf(std::string(c.length, 'w')), 25, 1), std::string(c.length, 'w'));
        EXPECT_EQ(rowText(screen, 25), "P: " + std::string(77, 'w'));
        // Counts the typed character over the whole screen, so one that is lost or shown twice is
        // found wherever it stands. The prompt contains no w, and the helper's clearWindow removes
        // those of the round before, row 25 included.
        std::size_t shown = 0;
        for (int row = 1; row <= screenRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) shown += screen.cell(row, column).character == 'w';
        }
        EXPECT_EQ(shown, c.length);
        if (c.restRow != 0) {
            EXPECT_EQ(rowText(screen, c.restRow, 1, 73), std::string(73, 'w'));
        }
        EXPECT_EQ(screen.cursorRow(), 24);
        EXPECT_EQ(screen.cursorColumn(), 1);
    }
}

}  // namespace
}  // namespace kwikup
