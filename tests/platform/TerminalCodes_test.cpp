#include "platform/TerminalCodes.h"

#include "support/EnvironmentVariable.h"
#include "support/Terminfo.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kwikup {
namespace {

// The colour codes that terminfo gives for the terminal `term`.
TerminalCodes codesOf(const char* term) {
    const testing::EnvironmentVariable variable("TERM", term);
    testing::forgetTerminfo();
    EXPECT_TRUE(setUpTerminfo(STDERR_FILENO)) << term;
    return terminfoCodes(true);
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(TerminalCodes, BrightForegroundsAreBoldOnEightColourTerminals) {
    const TerminalCodes eight = codesOf("linux");
    // Yellow is bold brown there; brown itself is not bold.
    const std::string yellow = eight.setColors(14, 1, false);
    EXPECT_TRUE(holds(yellow, "\x1b[1m")) << yellow;
    EXPECT_TRUE(holds(yellow, "\x1b[33m")) << yellow;
    EXPECT_TRUE(holds(yellow, "\x1b[44m")) << yellow;
    EXPECT_FALSE(holds(eight.setColors(6, 1, false), "\x1b[1m"));
}

TEST(TerminalCodes, SixteenColourTerminalsShowBrightForegroundsAsTheirOwnColours) {
    const std::string yellow = codesOf("xterm-256color").setColors(14, 1, false);
    EXPECT_TRUE(holds(yellow, "\x1b[93m")) << yellow;
    EXPECT_FALSE(holds(yellow, "\x1b[1m")) << yellow;
}

}  // namespace
}  // namespace kwikup
