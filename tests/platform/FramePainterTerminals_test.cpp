// The painter's bytes fed to a terminal model (libvterm), for the terminals kwikup meets:
// whatever erase and repeat operations it picks, the cells must come out as the frames say,
// and nothing outside the 80 x 25 cells of a larger terminal may change.
#include "platform/FramePainter.h"

#include "platform/Cp437.h"

#include "support/EnvironmentVariable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <vterm.h>

namespace kwikup {
namespace {

constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class TerminalModel {
public:
    TerminalModel(int rows, int columns) : rows(rows), columns(columns), vt(vterm_new(rows, columns)) {
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
    }
    ~TerminalModel() { vterm_free(vt); }
    TerminalModel(const TerminalModel&) = delete;
    TerminalModel& operator=(const TerminalModel&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen, VTermPos{row, column}, &c);
        return c;
    }

    const int rows;
    const int columns;

private:
    VTerm* vt;
    VTermScreen* screen;
};

int indexOf(const VTermColor& color) { return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -1; }

// Compares the model's top-left cells with the frame: characters, backgrounds, and the
// foregrounds of everything that is not blank (bright by colour or by bold).
void expectShows(const TerminalModel& model, const ScreenFrame& frame, const std::string& what) {
    int faults = 0;
    for (int r = 0; r < screenRows && faults < 5; ++r) {
        for (int c = 0; c < screenColumns && faults < 5; ++c) {
            const Cell& want = frame[cellIndex(r, c)];
            const VTermScreenCell got = model.cell(r, c);
            const std::uint32_t character = got.chars[0] == 0 ? ' ' : got.chars[0];
            const int background = ansiOfPc[(want.attribute >> 4) & 7];
            int foreground = indexOf(got.fg);
            if (got.attrs.bold && foreground >= 0 && foreground < 8) foreground += 8;
            const int wantForeground = ansiOfPc[want.attribute & 7] + ((want.attribute & 8) ? 8 : 0);
            const bool same = character == static_cast<std::uint32_t>(cp437Glyph(want.character)) && indexOf(got.bg) == background &&
                              (want.character == ' ' || foreground == wantForeground) &&
                              (want.character == ' ' || (got.attrs.blink != 0) == ((want.attribute & 0x80) != 0));
            if (!same) {
                ++faults;
                ADD_FAILURE() << what << ": cell " << r + 1 << "," << c + 1 << " shows " << character << " in "
                              << foreground << " on " << indexOf(got.bg) << ", wanted " << int(want.character)
                              << " in " << wantForeground << " on " << background;
            }
        }
    }
}

struct Terminal {
    const char* term;
    int rows;
    int columns;
};

const std::vector<Terminal> terminals = {
    {"xterm-256color", 25, 80}, {"xterm-256color", 30, 100}, {"tmux-256color", 25, 80}, {"screen-256color", 25, 80},
    {"screen", 28, 90},         {"linux", 25, 80},           {"linux", 30, 132},        {"vt100", 25, 80},
};

ScreenFrame filled(std::uint8_t attribute) {
    ScreenFrame frame;
    frame.fill(Cell{' ', attribute});
    return frame;
}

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
             put(f, 15, 1, "Description: " + std::string(61, '.'), 0x1E);
             put(f, 16, 1, "MAXIMUM 60 CHARS!!", 0x1C);
         }},
        {"glyphs, bright and blinking colours, the last cell",
         [](ScreenFrame& f) {
             put(f, 20, 0, "\xC9\xCD\xCD\xCD\xBB \x01 \xE1", 0x1F);
             put(f, 21, 70, "blink", 0x9C);
             put(f, 24, 70, "0123456789", 0x2F);
         }},
        {"the blinking text gone", [](ScreenFrame& f) { put(f, 21, 70, "     ", 0x1E); }},
        {"the waiting screen",
         [](ScreenFrame& f) {
             for (int r = 1; r < screenRows; ++r) put(f, r, 0, std::string(80, ' '), 0x07);
             put(f, 3, 10, "KWIKUP>  A few moments please!", 0x07);
         }},
        {"a row half in another colour",
         [](ScreenFrame& f) {
             put(f, 10, 0, std::string(40, ' '), 0x47);
             put(f, 10, 40, std::string(40, ' '), 0x17);
         }},
    };
}

bool hasEraseOperation(const std::string& bytes) {
    for (std::size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
        std::size_t end = i + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end < bytes.size() && (bytes[end] == 'J' || bytes[end] == 'K' || bytes[end] == 'X')) return true;
    }
    return false;
}

TEST(FramePainterOnTerminals, EveryFrameComesOutCellForCellAndNothingBesideIt) {
    for (const Terminal& terminal : terminals) {
        const std::string name = std::string(terminal.term) + " " + std::to_string(terminal.columns) + "x" +
                                 std::to_string(terminal.rows);
        SCOPED_TRACE(name);
        testing::EnvironmentVariable term("TERM", terminal.term);
        ASSERT_TRUE(setUpTerminfo(-1));
        FramePainter painter(terminfoCodes(true));
        const bool erasesInColour = painter.terminalCodes().backgroundColorErase;
        painter.setTerminalSize(terminal.rows, terminal.columns);

        TerminalModel model(terminal.rows, terminal.columns);
        // What the terminal showed before, which a larger one keeps beside the screen.
        std::string before;
        for (int r = 0; r < terminal.rows; ++r) {
            before += "\x1b[" + std::to_string(r + 1) + ";1H" + std::string(static_cast<std::size_t>(terminal.columns), '#');
        }
        model.feed(before);

        ScreenFrame frame{};
        for (const auto& [what, step] : frameSteps()) {
            step(frame);
            const std::string bytes = painter.paint(frame, {9, 26, true, CursorShape::underline});
            model.feed(bytes);
            expectShows(model, frame, what);
            // Where erasing gives the default colours, every cell must be written.
            if (!erasesInColour) {
                EXPECT_FALSE(hasEraseOperation(bytes)) << what;
            }
            EXPECT_EQ(bytes.find("$<"), std::string::npos) << what;
        }
        for (int r = 0; r < terminal.rows; ++r) {
            for (int c = 0; c < terminal.columns; ++c) {
                if (r < screenRows && c < screenColumns) continue;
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
        painter.paint(frame, {9, 18, true, CursorShape::underline});
        put(frame, 8, 17, "A", 0x1E);
        EXPECT_EQ(painter.paint(frame, {9, 19, true, CursorShape::underline}), "A");
    }
}

}  // namespace
}  // namespace kwikup
