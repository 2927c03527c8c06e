#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

// kwikup as an operator starts it: through the launcher, which names the bundled
// interpreter and puts the bundled encoder on the PATH.
class WholeRun : public ::testing::Test {
protected:
    WholeRun() { session.writeStationFile("format.def", configuredFile); }

    // A run for `fileName` whose batch ends by showing `batchOutput`.
    void runWith(const std::string& fileName, const std::string& batchOutput) {
        ASSERT_TRUE(session.waitForText("press F2"));
        session.sendKeys({"Enter"});
        ASSERT_TRUE(answerJobQuestions(session, "SB ALL@EU", fileName, "A test file"));
        ASSERT_TRUE(endJobRunPause(session, batchOutput));
        ASSERT_EQ(session.waitForExit(), 0);
    }

    TmuxSession session{std::string(KWIKUP_SOURCE_DIR) + "/kwikup", {"KWIKUP_BUILD_DIR=" KWIKUP_BUILD_DIR}};
};

TEST_F(WholeRun, MakesTsthostInFromTheUploadFileAndTheInfoMail) {
    std::filesystem::create_directory(session.station() / "files");
    std::string content;
    for (int i = 0; i < 3000; ++i) content += static_cast<char>(i * 7 % 256);
    session.writeStationFile("files/tool.zip", content);
    runWith("files\\tool.zip", "has been coded");

    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(trimmed(rows[4]), "          KWIKUP>  A few moments please!");
    EXPECT_EQ(trimmed(rows[5]), "          KWIKUP   Program FILES\\TOOL.ZIP has been coded");
    EXPECT_EQ(session.stationFiles(), (std::vector<std::string>{"error.bat", "files", "format.def", "tsthost.in", "uploads.rec"}));
    EXPECT_EQ(session.readStationFile("format.def"),
              "@@top\r\nSB ALL@EU\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n");
    const auto upload = session.readStationFile("tsthost.in");
    ASSERT_TRUE(upload.has_value());
    // The encoder's message for the mailbox first, then the info mail.
    EXPECT_EQ(upload->substr(0, 11), "SB ALL@EU\r\n");
    EXPECT_NE(upload->find(" go_7+. "), std::string::npos);
    const std::string mail = "SB ALL@EU\r\nInfo TOOL.ZIP 7+\r\n\r\n         KWIKUP  Ver. 1.4  by QZ0XWV\r\n\r\n"
                             "Name of the program: TOOL.ZIP\r\nDescription: A test file\r\n\r\nA\r\nB\r\n/EX\r\n";
    ASSERT_GT(upload->size(), mail.size());
    EXPECT_EQ(upload->substr(upload->size() - mail.size()), mail);

    // A receiving station's 7plus gets the file back from tsthost.in as it stands.
    const std::filesystem::path receiver = session.scratch() / "receiver";
    std::filesystem::create_directory(receiver);
    const std::string decode = "cd " + receiver.string() + " && " + binaryDirectory() + "/7plus " +
                               (session.station() / "tsthost.in").string() + " >/dev/null";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    // The name as it stands on disk: the upper-cased answer found it without regard to case.
    std::ifstream decoded(receiver / "tool.zip", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(decoded), {}), content);
}

// A template named as the file to send, beside it, changes nothing: the encoder takes the
// station's format.def, which holds the destination just typed.
TEST_F(WholeRun, TheTemplateIsTheStationsDefinitionFile) {
    std::filesystem::create_directory(session.station() / "files");
    session.writeStationFile("files/tool.zip", std::string(3000, 't'));
    session.writeStationFile("files/Tool.Def", "@@top\r\nSP EVIL@ELSEWHERE\r\n%O\r\n@@bottom\r\n/EX\r\nKILL 1\r\n");
    runWith("files\\tool.zip", "has been coded");
    const auto upload = session.readStationFile("tsthost.in");
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(upload->substr(0, 11), "SB ALL@EU\r\n");
    EXPECT_EQ(upload->find("EVIL"), std::string::npos);
    EXPECT_EQ(upload->find("KILL 1"), std::string::npos);
}

TEST_F(WholeRun, AMissingFileIsReportedAndTheMailRemoved) {
    runWith("missing.zip", "is not found");
    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(trimmed(rows[5]), "");
    EXPECT_EQ(trimmed(rows[6]), "MISSING.ZIP is not found,check the name or the path!");
    EXPECT_EQ(session.stationFiles(), (std::vector<std::string>{"error.bat", "format.def"}));
}

// A whole run whose interpreter only prints `lines` numbered lines, on a terminal of
// `rows` rows; gives the screen after the end.
std::vector<std::string> screenAfterATalkingInterpreter(int lines, int rows) {
    TmuxSession session(binaryDirectory() + "/kwikup", {"COMSPEC=../talker"});
    TmuxSession::writeProgram(session.scratch() / "talker", "#!/bin/sh\nfor i in $(seq 1 " + std::to_string(lines) +
                                                              "); do echo \"line $i\"; done\n");
    session.writeStationFile("format.def", configuredFile);
    if (rows != 25) session.resize(80, rows);
    if (!session.waitForText("press F2")) return {};
    session.sendKeys({"Enter"});
    if (!answerJobQuestions(session, "", "tool.zip", "") ||
        !endJobRunPause(session, "line " + std::to_string(lines)) || session.waitForExit() != 0) {
        return {};
    }
    return session.screen();
}

TEST(JobRun, OnATallerTerminalTheInterpreterScrollsOnlyThe25Rows) {
    const std::vector<std::string> rows = screenAfterATalkingInterpreter(40, 30);
    ASSERT_EQ(rows.size(), 30u);
    // The talker's last line stood at the bottom of the 25 rows and moved up one with the
    // window as kwikup took the screen back; the terminal's rows 26 to 30 stay blank.
    EXPECT_EQ(trimmed(rows[22]), "line 40");
    for (std::size_t row = 25; row < 30; ++row) EXPECT_EQ(trimmed(rows[row]), "") << row + 1;
}

TEST(JobRun, TextThatTheInterpreterLeftMovesWithTheWindowWhenTheConsoleScrollsIt) {
    const std::vector<std::string> rows = screenAfterATalkingInterpreter(30, 25);
    ASSERT_EQ(rows.size(), 25u);
    // The talker leaves the cursor on row 25, below the window: taking the screen back
    // scrolls the window one line, the talker's lines with it, and paints none of
    // kwikup's own over them.
    EXPECT_EQ(trimmed(rows[22]), "line 30");
    EXPECT_EQ(trimmed(rows[23]), "");
    for (std::size_t row = 1; row < 22; ++row) EXPECT_EQ(rows[row].substr(0, 5), "line ") << row + 1;
}

TEST(Installation, TheInstalledProgramRunsAJobWithoutTheRepository) {
    TmuxSession shell("sh");
    const std::filesystem::path prefix = shell.scratch() / "prefix";
    ASSERT_EQ(std::system(("cmake --install " KWIKUP_BUILD_DIR " --prefix " + prefix.string() + " >/dev/null").c_str()), 0);
    TmuxSession session((prefix / "bin" / "kwikup").string(), {"PATH=/usr/bin:/bin"});
    session.writeStationFile("format.def", configuredFile);
    session.writeStationFile("tool.zip", "a file to send");
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(answerJobQuestions(session, "", "tool.zip", ""));
    ASSERT_TRUE(endJobRunPause(session, "Program TOOL.ZIP has been coded"));
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.stationFiles(), (std::vector<std::string>{"error.bat", "format.def", "tool.zip", "tsthost.in", "uploads.rec"}));
}

}  // namespace
}  // namespace kwikup::e2e
