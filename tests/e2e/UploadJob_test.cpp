#include "e2e/Tmux.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

std::string kwikup() { return binaryDirectory() + "/kwikup"; }

const std::string configuredFile = "@@top\r\nSB OLD\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n";

// A station whose interpreter only copies the job files aside, into seen/, as the job run
// hands it the batch.
class StationWithoutInterpreter : public ::testing::Test {
protected:
    StationWithoutInterpreter() {
        TmuxSession::writeProgram(session.scratch() / "copy-aside",
                                  "#!/bin/sh\nmkdir -p seen && cp -n dummy1.bat error.bat dummy2.txt format.def seen/\n");
        session.writeStationFile("format.def", configuredFile);
    }

    std::optional<std::string> seen(const std::string& name) const { return session.readStationFile("seen/" + name); }

    TmuxSession session{kwikup(), {"COMSPEC=../copy-aside"}};
};

TEST_F(StationWithoutInterpreter, TheAnswersMakeTheJobFiles) {
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Destination:  "));
    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(trimmed(rows[7]), " Give the name of the destination e.g. SB ALL@EU or SP CALL@HOMEBBS  etc.");
    EXPECT_EQ(trimmed(rows[8]), " Destination:");
    ASSERT_TRUE(answerPrompt(session, "Destination:  ", "SP QZ0XWV@DB0ABC"));
    ASSERT_TRUE(answerPrompt(session, "Name of the file:  ", "c:\\progs\\tool.zip"));
    ASSERT_TRUE(session.waitForText("Description: "));
    EXPECT_EQ(trimmed(session.screen()[14]), " of a maximum of 60 characters.");
    ASSERT_TRUE(answerPrompt(session, "Description: ", "Test file"));
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(seen("dummy2.txt"), "SP QZ0XWV@DB0ABC\r\nInfo TOOL.ZIP 7+\r\n\r\n         KWIKUP  Ver. 1.4  by QZ0XWV\r\n\r\n"
                                  "Name of the program: TOOL.ZIP\r\nDescription: Test file\r\n\r\nA\r\nB\r\n/EX\r\n");
    EXPECT_EQ(seen("format.def"), "@@top\r\nSP QZ0XWV@DB0ABC\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n");
    EXPECT_EQ(seen("dummy1.bat"),
              "@echo off\r\nif not exist C:\\PROGS\\TOOL.ZIP goto fout\r\n"
              "7plus C:\\PROGS\\TOOL.ZIP -sb 6000 -tb -j -k >0\r\ncopy TOOL.upl+dummy2.txt  tsthost.in > 0\r\n"
              "del dummy2.txt\r\ndel 0\r\ndel TOOL.upl\r\n"
              "echo:          KWIKUP   Program C:\\PROGS\\TOOL.ZIP has been coded\r\nexit\r\n:fout\r\necho.\r\n"
              "echo:C:\\PROGS\\TOOL.ZIP is not found,check the name or the path!\r\nerror\r\n");
    EXPECT_EQ(seen("error.bat"), "\r\ndel dummy2.txt\r\nexit\r\n");
}

TEST_F(StationWithoutInterpreter, ALongDescriptionIsRefusedAndAskedAgain) {
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerJobQuestions(session, "SB ALL", "tool.zip", std::string(61, 'x')));
    ASSERT_TRUE(session.waitForText("MAXIMUM 60 CHARS!!"));
    const std::vector<PaneCell> warning = session.cells(18);
    ASSERT_GE(warning.size(), 2u);
    EXPECT_EQ(warning[1].character, "M");
    EXPECT_EQ(warning[1].foreground, 9);   // light red
    EXPECT_EQ(warning[1].background, 4);   // blue
    ASSERT_TRUE(session.waitForScreen([](const std::vector<std::string>& rows) {
        return trimmed(rows[16]) == " Description:" && trimmed(rows[17]).empty();
    }));
    const std::string longest(60, 'y');
    ASSERT_TRUE(answerPrompt(session, "Description: ", longest));
    EXPECT_EQ(session.waitForExit(), 0);
    const auto mail = seen("dummy2.txt");
    ASSERT_TRUE(mail.has_value());
    EXPECT_NE(mail->find("\r\nDescription: " + longest + "\r\n"), std::string::npos);
}

TEST_F(StationWithoutInterpreter, ANameWithABlankIsRefusedAndAskedAgain) {
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerPrompt(session, "Destination:  ", "SB ALL"));
    ASSERT_TRUE(answerPrompt(session, "Name of the file:  ", "my tool.zip"));
    ASSERT_TRUE(session.waitForText("NO BLANKS OR , ; = < > | % + * ? \" IN THE NAME!!"));
    EXPECT_EQ(session.cells(14)[1].foreground, 9);  // light red
    ASSERT_TRUE(session.waitForScreen([](const std::vector<std::string>& rows) {
        return trimmed(rows[12]) == " Name of the file:" && trimmed(rows[13]).empty();
    }));
    ASSERT_TRUE(answerPrompt(session, "Name of the file:  ", "tool.zip"));
    ASSERT_TRUE(answerPrompt(session, "Description: ", ""));
    EXPECT_EQ(session.waitForExit(), 0);
    const auto batch = seen("dummy1.bat");
    ASSERT_TRUE(batch.has_value());
    EXPECT_NE(batch->find("\r\n7plus TOOL.ZIP -sb 6000 -tb -j -k >0\r\n"), std::string::npos);
}

TEST_F(StationWithoutInterpreter, AThreeCharacterBareNameEndsInTheTrapAfterTheMail) {
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerJobQuestions(session, "SB NEW", "c:\\a.b", "short"));
    ASSERT_TRUE(session.waitForText("Try again and don't forget to configure!"));
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.readStationFile("format.def"), configuredFile);
    const auto mail = session.readStationFile("dummy2.txt");
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->substr(0, 21), "SB NEW\r\nInfo A.B 7+\r\n");
    EXPECT_EQ(session.stationFiles(), (std::vector<std::string>{"dummy2.txt", "format.def"}));
}

}  // namespace
}  // namespace kwikup::e2e
