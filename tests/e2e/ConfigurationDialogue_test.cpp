#include "e2e/Tmux.h"

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

std::string kwikup() { return binaryDirectory() + "/kwikup"; }

TEST(ConfigurationDialogue, F2OnAFirstRunWritesTheDefinitionFileAndTheRunReadsIt) {
    TmuxSession session(kwikup(), {"COMSPEC=/bin/true"});
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"F2"});
    ASSERT_TRUE(session.waitForText("1st line: "));
    const std::vector<std::string> rows = session.screen();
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
    session.sendKeys({"Up"});
    // The run read the file back and asks the job questions.
    ASSERT_TRUE(session.waitForText("Destination:  "));
    EXPECT_EQ(session.readStationFile("format.def"),
              "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n");
    session.sendKeys({"C-c"});
    ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
}

TEST(ConfigurationDialogue, CtrlCWhileTypingEndsWithBreakBehindTheText) {
    TmuxSession session(kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"F2"});
    ASSERT_TRUE(session.waitForText("1st line: "));
    session.sendText("73 de");
    ASSERT_TRUE(session.waitForText("1st line: 73 de"));
    session.sendKeys({"C-c"});
    ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(rows[10].substr(0, 23), " 1st line: 73 de*Break*");
    EXPECT_EQ(rows[11].substr(0, 31), "Hit any key to return to system");
    // It waits for a key, and takes none typed within its first half second.
    EXPECT_FALSE(session.waitForExit(std::chrono::milliseconds(1000)).has_value());
    session.sendKeys({"x"});
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_FALSE(session.readStationFile("format.def").has_value());
}

TEST(ConfigurationDialogue, A255CharacterLineTypedAtOnceLosesNothing) {
    TmuxSession session(kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"F2"});
    ASSERT_TRUE(session.waitForText("1st line: "));
    std::string line;
    for (int i = 0; i < 255; ++i) line += static_cast<char>('!' + i % 90);
    session.sendText(line);
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("2nd line: "));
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
