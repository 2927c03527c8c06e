// The painter's bytes fed to a terminal model (libvterm), for the terminals kwikup meets:
// whatever erase and repeat operations it picks, the cells must come out as the frames say,
// and nothing outside the 80 x 25 cells of a larger terminal may change.
#include "platform/terminal/FramePainter.h"

#include "platform/Cp437.h"

#include "support/EnvironmentVariable.h"
#include "support/TerminalModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>


namespace kwikup {
namespace {

using testing::TerminalModel;
using testing::expectShows;

// The painted screen is always 25 x 80; rows and columns give the size of the terminal around it,
// which may be larger.
struct Terminal {
    const char* term;
    int rows;
    int columns;
};

// At exactly 25 x 80 the last cell is the terminal's own corner; the 30 x 100, 28 x 90 and 30 x
// 132 entries leave a margin that a careless erase would damage.
const std::vector<Terminal> terminals = {
    {"xterm-256color", 25, 80}, {"xterm-256color", 30, 100}, {"tmux-256color", 25, 80}, {"screen-256color", 25, 80},
    {"screen", 28, 90},         {"linux", 25, 80},           {"linux", 30, 132},        {"vt100", 25, 80},
};

ScreenFrame filled(std::uint8_t attribute) {
    ScreenFrame frame;
    frame.fill(Cell{' ', attribute});
    return frame;
}

// Row and column count from 0, while the cursor given to paint counts from 1. Nothing is clipped,
// so the text must end by column 79. Its bytes are stored as code page 437 codes, not UTF-8.
void put(ScreenFrame& frame, int row, int column, const std::string& text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i)
        frame[cellIndex(row, column + static_cast<int>(i))] = Cell{static_cast<std::uint8_t>(text[i]), attribute};
}

// Frames as the screens of a run bring them, each from the one before.
std::vector<std::pair<std::string, std::function<void(ScreenFrame&)>>> frameSteps() {
    const std::string title = "              KWIKUP       Ver. 1.4 (English version)       QZ0XWV              ";
    return {
        {"the start screen",
         [title](ScreenFrame& f) {
             f = filled(0x1E);
             put(f, 0, 0, title, 0x74);
             put(f, 2, 1, "Strike any key to proceed or", 0x1E);
             put(f, 3, 1, "press F2 to make the configuration file", 0x1E);
         }},
        {"the questions",
         [title](ScreenFrame& f) {
             f = filled(0x1E);
             put(f, 0, 0, title, 0x74);
             put(f, 7, 1, "Give the name of the destination e.g. SB ALL@EU", 0x1E);
             put(f, 8, 1, "Destination:  SB ALL@EU", 0x1E);
         }},
        {"a typed character", [](ScreenFrame& f) { put(f, 8, 24, "x", 0x1E); }},
        {"an answer cut short", [](ScreenFrame& f) { put(f, 8, 16, std::string(9, ' '), 0x1E); }},
        {"a row of dots and a warning",
         [](ScreenFrame& f) {
             // 13 characters and 61 dots fill columns 1 to 74, a run long enough to tempt the
             // painter into a repeat operation.
             put(f, 15, 1, "Description: " + std::string(61, '.'), 0x1E);
             put(f, 16, 1, "MAXIMUM 60 CHARS!!", 0x1C);
         }},
        {"glyphs, bright and blinking colours, the last cell",
         [](ScreenFrame& f) {
             // Code 1 must come out as its glyph; sent raw it would be a control byte.
             put(f, 20, 0, "\xC9\xCD\xCD\xCD\xBB \x01 \xE1", 0x1F);
             put(f, 21, 70, "blink", 0x9C);
             // Ten digits from column 70 end in column 79 of the last row, where a wrap on a
             // 25-row terminal could scroll the whole screen.
             put(f, 24, 70, "0123456789", 0x2F);
         }},
        {"the blinking text gone", [](ScreenFrame& f) { put(f, 21, 70, "     ", 0x1E); }},
        {"the waiting screen",
         [](ScreenFrame& f) {
             // Starts at row 1, so the title in row 0 stays from the earlier frames.
             for (int r = 1; r < screenRows; ++r) put(f, r, 0, std::string(80, ' '), 0x07);
             put(f, 3, 10, "KWIKUP>  A few moments please!", 0x07);
         }},
        {"a row half in another colour",
         [](ScreenFrame& f) {
             // Both halves are blank and differ only in background, so an erase to the end of the
             // line for the left half would also colour the right one.
             put(f, 10, 0, std::string(40, ' '), 0x47);
             put(f, 10, 40, std::string(40, ' '), 0x17);
         }},
    };
}

// True if a control sequence with only digits and semicolons as parameters ends in J, K or X:
// "\x1b[12X" counts, while "\x1b[?25l" stops at the question mark and does not.
bool hasEraseOperation(const std::string& bytes) {
    for (std::size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
        std::size_t end = i + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end < bytes.size() && (bytes[end] == 'J' || bytes[end] == 'K' || bytes[end] == 'X')) return true;
    }
    return false;
}

// One painter and one model go through all the steps of a terminal, so each paint builds on what
// the earlier ones left, and a wrong cell shows up at the step that caused it.
TEST(FramePainterOnTerminals, EveryFrameComesOutCellForCellAndNothingBesideIt) {
    for (const Terminal& terminal : terminals) {
        const std::string name = std::string(terminal.term) + " " + std::to_string(terminal.columns) + "x" +
                                 std::to_string(terminal.rows);
        SCOPED_TRACE(name);
        // TERM has to be set before setUpTerminfo, which picks the entry by it.
        testing::EnvironmentVariable term("TERM", terminal.term);
        ASSERT_TRUE(setUpTerminfo(-1));
        FramePainter painter(terminfoCodes(true));
        const bool erasesInColour = painter.terminalCodes().backgroundColorErase;
        painter.setTerminalSize(terminal.rows, terminal.columns);

        TerminalModel model(terminal.rows, terminal.columns);
        // What the terminal showed before, which a larger one keeps beside the screen.
        std::string before;
        // Each row is addressed by its own move, so filling it to the last column needs no wrap or
        // line feed that could scroll.
        for (int r = 0; r < terminal.rows; ++r) {
            before += "\x1b[" + std::to_string(r + 1) + ";1H" + std::string(static_cast<std::size_t>(terminal.columns), '#');
        }
        model.feed(before);

        ScreenFrame frame{};
        for (const auto& [what, step] : frameSteps()) {
            step(frame);
            // Row 9, column 26 counted from 1 is the cell just after the typed "x" at row 8,
            // column 24 counted from 0.
            const std::string bytes = painter.paint(frame, {9, 26, true, CursorShape::underline});
            model.feed(bytes);
            expectShows(model, frame, what);
            // Where erasing gives the default colours, every cell must be written.
            if (!erasesInColour) {
                EXPECT_FALSE(hasEraseOperation(bytes)) << what;
            }
            // "$<" opens a terminfo padding delay, which must not reach the terminal as text.
            EXPECT_EQ(bytes.find("$<"), std::string::npos) << what;
        }
        for (int r = 0; r < terminal.rows; ++r) {
            for (int c = 0; c < terminal.columns; ++c) {
                if (r < screenRows && c < screenColumns) continue;
                // ASSERT ends the test at the first damaged cell; a 30 x 132 terminal has 1960
                // cells to report otherwise.
                ASSERT_EQ(model.cell(r, c).chars[0], static_cast<std::uint32_t>('#')) << "beside the screen at " << r + 1
                                                                                       << "," << c + 1;
            }
        }
    }
}

TEST(FramePainterOnTerminals, ATypedCharacterAtTheEndOfALineIsOneByte) {
    for (const char* name : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"}) {
        SCOPED_TRACE(name);
        testing::EnvironmentVariable term("TERM", name);
        ASSERT_TRUE(setUpTerminfo(-1));
        FramePainter painter(terminfoCodes(true));
        ScreenFrame frame = filled(0x1E);
        put(frame, 8, 1, "Destination:  SB", 0x1E);
        // "Destination:  SB" fills columns 1 to 16, so column 18 counted from 1 is the cell the
        // "A" goes into. With the cursor already there, writing it also brings the cursor to 19,
        // and no move is needed.
        painter.paint(frame, {9, 18, true, CursorShape::underline});
        put(frame, 8, 17, "A", 0x1E);
        EXPECT_EQ(painter.paint(frame, {9, 19, true, CursorShape::underline}), "A");
    }
}

}  // namespace
}  // namespace kwikup
