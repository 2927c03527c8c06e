/*
 * Runs the real kwikup in a tmux session and goes through the configuration dialogue by sending
 * keys, reading the screen and then looking at format.def. The program runs on its own, so a test
 * waits for the text of the next prompt before it types the answer. The break tests start kwikup
 * from a shell, because they also need its exit status and the terminal modes it leaves behind.
 */
#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace kwikup::e2e {
namespace {

TEST(ConfigurationDialogue, F2OnAFirstRunWritesTheDefinitionFileAndTheRunReadsIt) {
    TmuxSession session(kwikup(), {"COMSPEC=/bin/true"});
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"F2"});
    ASSERT_TRUE(session.waitForText("1st line: "));
    const std::vector<std::string> rows = session.screen();
    // Rows and columns count from 0 here: rows[2] is screen row 3, and 28 is column 29.
    EXPECT_EQ(rows[2].substr(28, 20), "Configuration KWIKUP");
    EXPECT_EQ(rows[4].substr(0, 62), " First we have to configurate;it is possible to add two lines ");
    EXPECT_EQ(rows[10].substr(0, 11), " 1st line: ");
    session.sendText("A");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("2nd line: "));
    session.sendText("B");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Strike any key when ready"));
    EXPECT_EQ(session.screen()[11].substr(0, 12), " 2nd line: B");
    // A terminal sends Up as an escape sequence of several bytes, and it has to serve as the one
    // key awaited.
    session.sendKeys({"Up"});
    // The run read the file back and asks the job questions.
    ASSERT_TRUE(session.waitForText("Destination:  "));
    EXPECT_EQ(session.readStationFile("format.def"),
              "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n");
    session.sendKeys({"C-c"});
    ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
}

// Ctrl+C, or SIGINT (the Ctrl+Break of a terminal), while a line is typed: "*Break*"
// behind the text and the closing prompt. A key typed with the break, or straight after
// it, is dropped: the prompt waits for one more.
struct BreakWay {
    const char* what;
    bool bySignal;
};

void PrintTo(const BreakWay& test, std::ostream* out) { *out << test.what; }

class ABreakWhileTyping : public ::testing::TestWithParam<BreakWay> {};

TEST_P(ABreakWhileTyping, EndsWithBreakBehindTheTextAndAwaitsAKey) {
    TmuxSession session("sh");
    startInShell(session, kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"F2"});
    ASSERT_TRUE(session.waitForText("1st line: "));
    session.sendText("73 de");
    // Waits for the echo, so that the break surely comes behind the whole text.
    ASSERT_TRUE(session.waitForText("1st line: 73 de"));
    // The signal goes to kwikup itself and x follows as a separate key; in the other branch Ctrl+C
    // and x go out in one call.
    if (GetParam().bySignal) {
        ASSERT_EQ(::kill(shellProgramPid(session), SIGINT), 0);
        session.sendKeys({"x"});
    } else {
        session.sendKeys({"C-c", "x"});
    }
    ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
    const std::vector<std::string> rows = session.screen();
    // 11 characters of prompt, 5 of text and 7 of "*Break*" make 23.
    EXPECT_EQ(rows[10].substr(0, 23), " 1st line: 73 de*Break*");
    EXPECT_EQ(rows[11].substr(0, 31), "Hit any key to return to system");
    // Had x been taken as the awaited key, the program would end and the shell would show its
    // status. This wait passes by running its full 800 ms without seeing it.
    EXPECT_FALSE(session.waitForText("status=", std::chrono::milliseconds(800)));
    session.sendKeys({"Enter"});
    EXPECT_TRUE(session.waitForText("status=0"));
    ASSERT_TRUE(session.waitForText("modes-shown"));
    EXPECT_TRUE(cookedModesReported(session.screen()));
    // A break in the first line comes before anything is written, so no file exists.
    EXPECT_FALSE(session.readStationFile("format.def").has_value());
}

INSTANTIATE_TEST_SUITE_P(CtrlCOrSigint, ABreakWhileTyping,
                         ::testing::Values(BreakWay{"CtrlC", false}, BreakWay{"Sigint", true}),
                         [](const ::testing::TestParamInfo<BreakWay>& info) { return std::string(info.param.what); });

TEST(ConfigurationDialogue, A255CharacterLineTypedAtOnceLosesNothing) {
    TmuxSession session(kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"F2"});
    ASSERT_TRUE(session.waitForText("1st line: "));
    std::string line;
    // The codes run from 33 to 122 and start again after 90 characters: no blank or control
    // character occurs, and a lost or swapped character changes the comparison. The last one, i =
    // 254, is 33 + 74 = 107, a 'k'.
    for (int i = 0; i < 255; ++i) line += static_cast<char>('!' + i % 90);
    session.sendText(line);
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("2nd line: "));
    // The second line stays empty, which is the empty line before /EX in the expected file.
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Strike any key when ready"));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Destination:  "));
    const auto file = session.readStationFile("format.def");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\n" + line + "\r\n\r\n/EX\r\n");
}

}  // namespace
}  // namespace kwikup::e2e
