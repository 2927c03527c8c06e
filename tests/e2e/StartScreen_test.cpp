#include "e2e/Tmux.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace kwikup::e2e {
namespace {

const std::string titleBar = "              KWIKUP       Ver. 1.4 (English version)       QZ0XWV              ";
constexpr int ansiRed = 1, ansiBlue = 4, ansiLightGrey = 7, ansiYellow = 11;

std::string kwikup() { return binaryDirectory() + "/kwikup"; }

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
    expectColours(session.cells(1), ansiRed, ansiLightGrey, "title bar");
    expectColours(session.cells(3), ansiYellow, ansiBlue, "row 3");
    expectColours(session.cells(4), ansiYellow, ansiBlue, "row 4");
    expectColours(session.cells(25), ansiYellow, ansiBlue, "row 25");
}

TEST(FailureTrap, AFirstRunWithoutTheDefinitionFileEndsWithTheTrapMessage) {
    TmuxSession session(kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForText("Try again and don't forget to configure!"));
    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(rows[0], titleBar);
    EXPECT_EQ(rows[1], "Try again and don't forget to configure!" + std::string(40, ' '));
    for (int r = 3; r <= 25; ++r) EXPECT_EQ(rows[static_cast<std::size_t>(r - 1)], std::string(80, ' ')) << r;
    expectColours(session.cells(2), ansiYellow, ansiBlue, "row 2");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_TRUE(session.stationFiles().empty());
    // What the trap showed stays on the screen after the end.
    EXPECT_EQ(session.screen()[1].substr(0, 40), "Try again and don't forget to configure!");
}

TEST(FailureTrap, AKeyDuringTheTrapsPauseEndsItAtOnce) {
    TmuxSession session(kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Try again"));
    const auto shown = std::chrono::steady_clock::now();
    session.sendKeys({"q"});
    EXPECT_EQ(session.waitForExit(), 0);
    // The pause would last three seconds; the key ends it well before.
    EXPECT_LT(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(2500));
}

TEST(FailureTrap, ASevenLineDefinitionFileEndsInTheTrapAndStaysAsItWas) {
    TmuxSession session(kwikup());
    const std::string sevenLines = "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n";
    session.writeStationFile("format.def", sevenLines);
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"F1"});
    ASSERT_TRUE(session.waitForText("Try again"));
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.readStationFile("format.def"), sevenLines);
}

TEST(Terminal, ASmallerDisplayIsRefusedWithAMessage) {
    TmuxSession session("sh");
    session.sendText("stty cols 70 rows 20; " + kwikup() + "; echo status=$?");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("status=0"));
    bool told = false;
    for (const std::string& row : session.screen()) told = told || row.find("80 columns and 25 rows") != std::string::npos;
    EXPECT_TRUE(told);
}

void startFromShell(TmuxSession& session) { startInShell(session, kwikup()); }

TEST(Terminal, TheTerminalIsGivenBackAfterANormalEnd) {
    TmuxSession session("sh");
    startFromShell(session);
    ASSERT_TRUE(session.waitForText("press F2"));
    EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "0");
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForText("modes-shown"));
    EXPECT_TRUE(session.waitForText("status=0"));
    EXPECT_TRUE(cookedModesReported(session.screen()));
    EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "1");
}

TEST(Terminal, TheTerminalIsGivenBackOnSigterm) {
    TmuxSession session("sh");
    startFromShell(session);
    ASSERT_TRUE(session.waitForText("press F2"));
    ASSERT_EQ(::kill(shellProgramPid(session), SIGTERM), 0);
    ASSERT_TRUE(session.waitForText("modes-shown"));
    EXPECT_TRUE(cookedModesReported(session.screen()));
    EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "1");
    // The screen kwikup showed is kept.
    EXPECT_EQ(session.screen()[0], titleBar);
}

TEST(Terminal, SigintIsCtrlBreak) {
    TmuxSession session("sh");
    startFromShell(session);
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"F2"});
    ASSERT_TRUE(session.waitForText("1st line: "));
    session.sendText("ab");
    ASSERT_TRUE(session.waitForText("1st line: ab"));
    ASSERT_EQ(::kill(shellProgramPid(session), SIGINT), 0);
    ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
    EXPECT_EQ(session.screen()[10].substr(0, 20), " 1st line: ab*Break*");
    // Keys within the prompt's first half second are dropped.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    session.sendKeys({"Enter"});
    EXPECT_TRUE(session.waitForText("status=0"));
}

}  // namespace
}  // namespace kwikup::e2e
