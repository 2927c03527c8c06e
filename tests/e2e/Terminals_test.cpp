// kwikup under the terminal types operators use, inside a tmux pane: the picture, Esc as
// tmux passes it on, and the terminal given back after a crash or a stop.
#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace kwikup::e2e {
namespace {

const std::string configured = "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n";
constexpr int ansiRed = 1, ansiBrown = 3, ansiBlue = 4, ansiLightGrey = 7, ansiYellow = 11;

struct TerminalType {
    const char* term;
    // Where the terminal has eight colours, yellow is bold brown.
    bool brightByBold;
    // Where it erases in the background colour, kwikup erases instead of writing blanks,
    // and tmux leaves erased cells at the end of a row out of what it reads back (their
    // colours are checked on a terminal model in the unit tests).
    bool erases;
};

void PrintTo(const TerminalType& type, std::ostream* out) { *out << type.term; }

class OnTerminal : public ::testing::TestWithParam<TerminalType> {};

void expectRowColours(const std::vector<PaneCell>& cells, int foreground, bool bold, int background, bool erases,
                      const std::string& what) {
    if (erases) {
        ASSERT_LE(cells.size(), 80u) << what;
    } else {
        ASSERT_EQ(cells.size(), 80u) << what;
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
        EXPECT_EQ(cells[c].background, background) << what << " column " << c + 1;
        if (cells[c].character != " ") {
            EXPECT_EQ(cells[c].foreground, foreground) << what << " column " << c + 1;
            EXPECT_EQ(cells[c].bold, bold) << what << " column " << c + 1;
        }
    }
}

TEST_P(OnTerminal, TheStartScreenReadsBackExactInItsColours) {
    const TerminalType type = GetParam();
    TmuxSession session(kwikup(), {std::string("TERM=") + type.term});
    ASSERT_TRUE(session.waitForText("press F2 to make the configuration file"));
    std::vector<std::string> rows = session.screen();
    if (type.erases) {
        for (std::string& row : rows) row.resize(80, ' ');
    }
    EXPECT_EQ(rows[0], titleBar);
    EXPECT_EQ(rows[2], " Strike any key to proceed or" + std::string(51, ' '));
    EXPECT_EQ(rows[3], " press F2 to make the configuration file" + std::string(40, ' '));
    for (int r : {2, 5, 12, 24, 25}) EXPECT_EQ(rows[static_cast<std::size_t>(r - 1)], std::string(80, ' ')) << r;
    for (const std::string& row : rows) EXPECT_EQ(row.find("$<"), std::string::npos) << row;
    const int yellow = type.brightByBold ? ansiBrown : ansiYellow;
    expectRowColours(session.cells(1), ansiRed, false, ansiLightGrey, type.erases, "title bar");
    for (int r : {2, 3, 4, 13, 25}) {
        expectRowColours(session.cells(r), yellow, type.brightByBold, ansiBlue, type.erases, "row " + std::to_string(r));
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, OnTerminal,
                         ::testing::Values(TerminalType{"vt100", false, false},
                                           TerminalType{"xterm-256color", false, true},
                                           TerminalType{"screen-256color", false, false},
                                           TerminalType{"linux", true, true}),
                         [](const auto& info) {
                             std::string name = info.param.term;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

TEST(Terminal, EscAndALetterArrivingTogetherClearTheAnswerAndTypeTheLetter) {
    TmuxSession session(kwikup());
    session.writeStationFile("format.def", configured);
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForText("Destination:  "));
    session.sendText("SB ALL");
    ASSERT_TRUE(session.waitForText("Destination:  SB ALL"));
    // Esc and q in one write, as tmux or screen pass them on after their escape time.
    session.sendKeys({"-H", "1b", "71"});
    EXPECT_TRUE(session.waitForScreen([](const std::vector<std::string>& rows) {
        return trimmed(rows[8]) == " Destination:  q";
    })) << session.screen()[8];
}

TEST(Terminal, ALargerTerminalKeepsWhatItShowedBesideTheScreen) {
    TmuxSession session("sh");
    session.resize(100, 30);
    session.sendText("clear; for i in $(seq 30); do printf '%100s' '' | tr ' ' '#'; done; " + kwikup());
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("press F2"));
    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(rows[0], titleBar + std::string(20, '#'));
    EXPECT_EQ(rows[3], " press F2 to make the configuration file" + std::string(40, ' ') + std::string(20, '#'));
    for (std::size_t r = 25; r < 29; ++r) EXPECT_EQ(rows[r], std::string(100, '#')) << r + 1;
}

TEST(Terminal, AfterAJobRunTheShellScrollsEveryRowOfATallerTerminal) {
    TmuxSession session("sh");
    session.resize(80, 30);
    session.writeStationFile("format.def", configured);
    startInShell(session, "env COMSPEC=/bin/echo " + kwikup(), session.station());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerJobQuestions(session, "SB ALL", "tool.zip", "Test"));
    ASSERT_TRUE(endJobRunPause(session, "/C dummy1"));
    ASSERT_TRUE(session.waitForText("modes-shown"));
    session.sendText("seq 100");
    session.sendKeys({"Enter"});
    // The last number stands just above the prompt on the bottom row, row 30.
    EXPECT_TRUE(session.waitForScreen([](const std::vector<std::string>& rows) {
        return rows.size() == 30 && trimmed(rows[28]) == "100";
    })) << trimmed(session.screen()[24]);
}

struct FatalSignal {
    int number;
    const char* name;
};

void PrintTo(const FatalSignal& signal, std::ostream* out) { *out << signal.name; }

class AfterAFatalSignal : public ::testing::TestWithParam<FatalSignal> {};

TEST_P(AfterAFatalSignal, TheShellFindsCookedModeEchoAndTheCursor) {
    TmuxSession session("sh");
    session.writeStationFile("format.def", configured);
    // No core file in the station directory.
    startInShell(session, "prlimit --core=0 " + kwikup(), session.station());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForText("Destination:  "));
    ASSERT_EQ(session.paneFormat("#{cursor_flag}"), "1");
    ASSERT_EQ(::kill(shellProgramPid(session), GetParam().number), 0);
    ASSERT_TRUE(session.waitForText("modes-shown"));
    EXPECT_TRUE(cookedModesReported(session.screen()));
    EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "1");
    EXPECT_FALSE(session.waitForText("status=0", std::chrono::milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(Signals, AfterAFatalSignal,
                         ::testing::Values(FatalSignal{SIGSEGV, "SIGSEGV"}, FatalSignal{SIGABRT, "SIGABRT"},
                                           FatalSignal{SIGQUIT, "SIGQUIT"}, FatalSignal{SIGUSR1, "SIGUSR1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, AStopFromOutsideGivesTheTerminalBackAndFgBringsTheRunBack) {
    TmuxSession session("sh");
    session.writeStationFile("format.def", configured);
    startInShell(session, kwikup(), session.station());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForText("Destination:  "));
    session.sendText("ab");
    ASSERT_TRUE(session.waitForText("Destination:  ab"));
    ASSERT_EQ(::kill(shellProgramPid(session), SIGTSTP), 0);
    // The shell takes the stop as the end of the command line and shows the modes.
    ASSERT_TRUE(session.waitForText("modes-shown"));
    EXPECT_TRUE(cookedModesReported(session.screen()));
    EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "1");
    session.sendText("fg");
    session.sendKeys({"Enter"});
    // The picture comes back whole, and keys act at once again (raw mode): Home and X
    // overwrite the first character.
    ASSERT_TRUE(session.waitForScreen([](const std::vector<std::string>& rows) {
        return rows[0] == titleBar && trimmed(rows[8]) == " Destination:  ab";
    })) << session.screen()[8];
    session.sendKeys({"Home", "X"});
    EXPECT_TRUE(session.waitForScreen([](const std::vector<std::string>& rows) {
        return trimmed(rows[8]) == " Destination:  Xb";
    })) << session.screen()[8];
    session.sendKeys({"C-c"});
    ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
    const int pid = shellProgramPid(session);
    // The prompt drops what is typed in its first half second; a key every tenth of a second
    // ends it as soon as it takes one, and any left over are empty lines for the shell.
    for (int tries = 0; tries < 50 && ::kill(pid, 0) == 0; ++tries) {
        session.sendKeys({"Enter"});
        for (int wait = 0; wait < 10 && ::kill(pid, 0) == 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The quotes keep the typed line itself from showing the mark.
    session.sendText("stty -a | tr ' ;' '\\n\\n' | grep -x -e -icanon -e -echo -e -isig | tr '\\n' ' '; echo modes-\"again\"");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("modes-again"));
    for (const std::string& row : session.screen()) {
        if (row.find("modes-again") != std::string::npos) {
            EXPECT_EQ(row.rfind("modes-again", 0), 0u) << row;
        }
    }
}

}  // namespace
}  // namespace kwikup::e2e
