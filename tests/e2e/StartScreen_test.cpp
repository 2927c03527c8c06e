/*
 * Drives kwikup in a tmux session and compares what the screen shows, row by row and cell by cell,
 * with what an operator should see. The start screen is checked first, then the trap that an
 * unreadable definition file leads to, then the refusal of small terminals and the state the
 * terminal is left in. Tests that need only the exit status start kwikup directly; those that set
 * the terminal's size or look at it after the run start a shell and read the status it echoes. A
 * key is sent once the text that invites it shows, so that it cannot arrive too early.
 */
#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

namespace kwikup::e2e {
namespace {

// Numbers of the 16-colour palette, where 8 is added for the bright shade: 11 is 3 + 8, bright
// yellow.
constexpr int ansiRed = 1, ansiBlue = 4, ansiLightGrey = 7, ansiYellow = 11;

// Checks one full row. A blank shows nothing of its foreground, so only its background counts. A
// wrong width ends this function, not the test that called it.
void expectColours(const std::vector<PaneCell>& cells, int foreground, int background, const char* what) {
    ASSERT_EQ(cells.size(), 80u) << what;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        EXPECT_EQ(cells[c].background, background) << what << " column " << c + 1;
        if (cells[c].character != " ") {
            EXPECT_EQ(cells[c].foreground, foreground) << what << " column " << c + 1;
        }
    }
}

TEST(StartScreen, ShowsTheTitleBarAndTheTwoLinesInTheirColours) {
    TmuxSession session(kwikup());
    ASSERT_TRUE(session.waitForText("press F2 to make the configuration file"));
    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(rows[0], titleBar);
    EXPECT_EQ(rows[1], std::string(80, ' '));
    EXPECT_EQ(rows[2], " Strike any key to proceed or" + std::string(51, ' '));
    EXPECT_EQ(rows[3], " press F2 to make the configuration file" + std::string(40, ' '));
    EXPECT_EQ(rows[24], std::string(80, ' '));
    // cells() counts rows from 1 and rows[] from 0: cells(3) is the row whose text is rows[2].
    expectColours(session.cells(1), ansiRed, ansiLightGrey, "title bar");
    expectColours(session.cells(3), ansiYellow, ansiBlue, "row 3");
    expectColours(session.cells(4), ansiYellow, ansiBlue, "row 4");
    expectColours(session.cells(25), ansiYellow, ansiBlue, "row 25");
}

// A station whose format.def the run cannot read, whatever key leaves the start screen:
// the trap's message under the title bar, the end at a key, and the station as it was.
struct BadDefinition {
    const char* what;
    // Empty, with directory false as well, it stands for a missing format.def.
    std::optional<std::string> file;  // what format.def holds, when it is a file
    bool directory;                   // format.def is a directory
    std::string key;                  // the key that leaves the start screen
};

// GoogleTest finds this by the parameter's type and prints the name instead of the struct's bytes.
void PrintTo(const BadDefinition& test, std::ostream* out) { *out << test.what; }

class ABadDefinitionFile : public ::testing::TestWithParam<BadDefinition> {};

TEST_P(ABadDefinitionFile, EndsInTheTrapAndLeavesTheStationAsItWas) {
    const BadDefinition& test = GetParam();
    TmuxSession session(kwikup());
    if (test.file) session.writeStationFile("format.def", *test.file);
    if (test.directory) std::filesystem::create_directory(session.station() / "format.def");
    // Taken once the bad definition is in place and before the key, so that a difference at the
    // end comes from the run.
    const std::vector<std::string> filesBefore = session.stationFiles();
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({test.key});
    ASSERT_TRUE(session.waitForText(trapMessage));
    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(rows[0], titleBar);
    EXPECT_EQ(rows[1], trapMessage + std::string(40, ' '));
    for (int r = 3; r <= 25; ++r) EXPECT_EQ(rows[static_cast<std::size_t>(r - 1)], std::string(80, ' ')) << r;
    expectColours(session.cells(2), ansiYellow, ansiBlue, "row 2");
    ASSERT_TRUE(endTrapPause(session));
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.stationFiles(), filesBefore);
    // The list compares names only, so the content, or that it is still a directory, is checked
    // apart.
    if (test.file) {
        EXPECT_EQ(session.readStationFile("format.def"), *test.file);
    }
    if (test.directory) {
        EXPECT_TRUE(std::filesystem::is_directory(session.station() / "format.def"));
    }
    // What the trap showed stays on the screen after the end.
    EXPECT_EQ(session.screen()[1].substr(0, 40), trapMessage);
}

// The seven lines stop after B, one line short of a definition that ends in /EX. Each case leaves
// the start screen by a different key.
INSTANTIATE_TEST_SUITE_P(
    MissingShortOrADirectory, ABadDefinitionFile,
    ::testing::Values(BadDefinition{"missing", std::nullopt, false, "x"},
                      BadDefinition{"seven lines",
                                    "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n", false, "F1"},
                      BadDefinition{"a directory", std::nullopt, true, "Enter"}),
    [](const ::testing::TestParamInfo<BadDefinition>& info) {
        std::string name = info.param.what;
        // Test names may not hold blanks: "seven lines" becomes "sevenlines".
        std::erase(name, ' ');
        return name;
    });

TEST(FailureTrap, AKeyDuringTheTrapsPauseEndsItAtOnce) {
    TmuxSession session(kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Try again"));
    // Read before the key is sent, so the measured time covers the key's way and the whole exit.
    const auto typed = std::chrono::steady_clock::now();
    session.sendKeys({"q"});
    EXPECT_EQ(session.waitForExit(), 0);
    // The pause would last three seconds; the key ends it at once. Half way between the two
    // leaves room on both sides for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - typed, std::chrono::milliseconds(1500));
}

// On the standard error: on the terminal in lines of its width, no word broken by its wrap.
TEST(Terminal, ASmallerDisplayIsRefusedWithAMessageOnStandardError) {
    TmuxSession session("sh");
    session.sendText("stty cols 40 rows 20; " + kwikup() + "; echo status=$?");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("status=6"));
    const std::vector<std::string> rows = session.screen();
    // Broken for 40 columns: this line has 38 characters, and "columns" with its blank would make
    // 46.
    const auto at = std::find(rows.begin(), rows.end(), "KWIKUP needs a terminal of at least 80");
    ASSERT_NE(at, rows.end());
    ASSERT_LT(at + 2, rows.end());
    EXPECT_EQ(trimmed(at[1]), "columns and 25 rows; this one has 40");
    EXPECT_EQ(trimmed(at[2]), "columns and 20 rows.");
    // Into a file the message is not broken at 40 columns, so the phrase is found in one piece.
    session.sendText(kwikup() + " 2>told; echo status=$?");
    session.sendKeys({"Enter"});
    // The first run's status is still on the screen, so only a second one shows that this run has
    // ended.
    ASSERT_TRUE(session.waitForScreen([](const std::vector<std::string>& shown) {
        return std::count(shown.begin(), shown.end(), "status=6") == 2;
    }));
    EXPECT_NE(session.readStationFile("told").value_or("").find("80 columns and 25 rows"), std::string::npos);
}

// One row or one column short is too small too: kwikup ends at once instead of starting.
TEST(Terminal, OneRowOrColumnShortIsRefused) {
    for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{79, 25}}) {
        const std::string size = std::to_string(columns) + " columns and " + std::to_string(rows) + " rows";
        SCOPED_TRACE(size);
        // A new session for each size, so that the status=6 of the size before cannot end the
        // wait.
        TmuxSession session("sh");
        session.sendText("stty cols " + std::to_string(columns) + " rows " + std::to_string(rows) + "; " + kwikup() +
                         " 2>told; echo status=$?");
        session.sendKeys({"Enter"});
        EXPECT_TRUE(session.waitForText("status=6"));
        EXPECT_NE(session.readStationFile("told").value_or("").find("this one has " + size + "."), std::string::npos)
            << session.readStationFile("told").value_or("");
    }
}

void startFromShell(TmuxSession& session) { startInShell(session, kwikup()); }

TEST(Terminal, TheTerminalIsGivenBackAfterANormalEnd) {
    TmuxSession session("sh");
    startFromShell(session);
    ASSERT_TRUE(session.waitForText("press F2"));
    // tmux reports 0 while the cursor is hidden and 1 once it shows again.
    EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "0");
    // No format.def was written here, so the key leads into the trap and its pause has to be ended
    // too.
    session.sendKeys({"x"});
    ASSERT_TRUE(endTrapPause(session));
    // The modes are read off the screen below, so they must have been printed first.
    ASSERT_TRUE(session.waitForText("modes-shown"));
    EXPECT_TRUE(session.waitForText("status=0"));
    EXPECT_TRUE(cookedModesReported(session.screen()));
    EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "1");
}

}  // namespace
}  // namespace kwikup::e2e
