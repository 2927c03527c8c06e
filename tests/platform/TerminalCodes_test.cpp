/*
 * Checks the byte strings that drive a terminal, from single terminfo capabilities to a whole
 * painted frame. applyPadding turns the $<...> markers into pad characters or drops them, as a
 * PaddingRule says; terminfoCodes supplies the finished strings, and FramePainter paints with
 * them. The terminal is chosen by state of the whole process, so TERM is set, the earlier
 * description forgotten and setUpTerminfo called, in that order, before terminfoCodes.
 */
#include "platform/terminal/TerminalCodes.h"

#include "platform/terminal/FramePainter.h"
#include "support/EnvironmentVariable.h"
#include "support/Terminfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwikup {
namespace {

using namespace std::string_literals;

TEST(TerminalCodes, PaddingIsDelayedOnlyWhereTheTerminalNeedsIt) {
    PaddingRule xon;  // flow control, 38400 baud
    PaddingRule noXon;
    noXon.xonXoff = false;
    noXon.baudRate = 9600;
    // The line's 9600 baud is below this rate, so the padding is dropped even though there is no
    // flow control.
    PaddingRule slowLine = noXon;
    slowLine.paddingBaudRate = 19200;
    PaddingRule noPadCharacter = noXon;
    noPadCharacter.hasPadCharacter = false;
    struct Case {
        std::string capability;
        PaddingRule rule;
        std::string bytes;
    };
    // Part characters round up. At 38400 baud, 5 ms are 38400 / 9 * 0.005 = 21.3 characters, so
    // 22; at 9600 baud, 2 ms are 2.1, so 3, and 1.5 ms are 1.6, so 2. The slash makes padding
    // mandatory, which is why it is sent in spite of flow control; the star adds nothing here.
    const std::vector<Case> cases = {
        {"\x1b[H\x1b[J$<50>", xon, "\x1b[H\x1b[J"},
        {"\x1b[%i%p1%d;%p2%dH$<5>", xon, "\x1b[%i%p1%d;%p2%dH"},
        // Mandatory padding, and any without flow control: pad characters for the time at
        // the line's rate (9 bits a character).
        {"a$<5/>b", xon, "a" + std::string(22, '\0') + "b"},
        {"\x1b[K$<2>", noXon, "\x1b[K" + std::string(3, '\0')},
        {"x$<1.5*>", noXon, "x" + std::string(2, '\0')},
        {"\x1b[K$<2>", slowLine, "\x1b[K"},
        {"\x1b[K$<2>", noPadCharacter, "\x1b[K"},
        // Not padding: kept as text.
        {"a$<b>c$<>d$<5", xon, "a$<b>c$<>d$<5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.capability));
        EXPECT_EQ(applyPadding(c.capability, c.rule), c.bytes);
    }
}

TEST(TerminalCodes, NoPaddingMarkerReachesTheTerminal) {
    for (const char* name : {"vt100", "vt102", "linux", "xterm-256color"}) {
        SCOPED_TRACE(name);
        testing::EnvironmentVariable term("TERM", name);
        testing::forgetTerminfo();
        ASSERT_TRUE(setUpTerminfo(-1));
        const TerminalCodes codes = terminfoCodes(true);
        const std::vector<std::string> strings = {
            codes.moveCursor(3, 4), codes.clearScreen, codes.eraseLineEnd, codes.forwardOne, codes.resetColors,
            codes.hideCursor,       codes.showCursor,  codes.setScrollRegion(1, 23),
            codes.changeColors({true, false, false, 3, 4}),
        };
        for (const std::string& s : strings) EXPECT_EQ(s.find("$<"), std::string::npos) << ::testing::PrintToString(s);
        if (std::string(name) == "vt100") {
            // Rows and columns count from 0 in the call and from 1 in the terminal's sequence.
            EXPECT_EQ(codes.moveCursor(3, 4), "\x1b[4;5H");
            EXPECT_EQ(codes.clearScreen, "\x1b[H\x1b[J");
        }
    }
}

// The bytes that paint a frame of cells in `attribute` on the terminal `term`.
std::string paintedOn(const char* term, std::uint8_t attribute) {
    const testing::EnvironmentVariable variable("TERM", term);
    testing::forgetTerminfo();
    EXPECT_TRUE(setUpTerminfo(-1)) << term;
    FramePainter painter(terminfoCodes(true));
    ScreenFrame frame;
    frame.fill(Cell{'x', attribute});
    return painter.paint(frame, {});
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The low four bits of the attribute are the foreground and the high ones the background. 0x1E is
// foreground 14 on background 1: 14 is 6 + 8, so with eight colours it becomes bold and colour 6.
// The PC's 6 and 1 are 3 and 4 in the terminal's order, hence 33 and 44.
TEST(TerminalCodes, BrightForegroundsAreBoldOnEightColourTerminals) {
    // Yellow on blue is bold brown there; brown itself is not bold.
    const std::string yellow = paintedOn("linux", 0x1E);
    EXPECT_TRUE(holds(yellow, "\x1b[1m")) << ::testing::PrintToString(yellow);
    EXPECT_TRUE(holds(yellow, "\x1b[33m")) << ::testing::PrintToString(yellow);
    EXPECT_TRUE(holds(yellow, "\x1b[44m")) << ::testing::PrintToString(yellow);
    EXPECT_FALSE(holds(paintedOn("linux", 0x16), "\x1b[1m"));
}

// Foreground 14 has a code of its own here, 93, the bright form of 33, so bold must not be added.
TEST(TerminalCodes, SixteenColourTerminalsShowBrightForegroundsAsTheirOwnColours) {
    const std::string yellow = paintedOn("xterm-256color", 0x1E);
    EXPECT_TRUE(holds(yellow, "\x1b[93m")) << ::testing::PrintToString(yellow);
    EXPECT_FALSE(holds(yellow, "\x1b[1m")) << ::testing::PrintToString(yellow);
}

}  // namespace
}  // namespace kwikup
