/*
 * Runs kwikup in a tmux pane through its job questions and checks the files it makes for the
 * batch. COMSPEC points at a small script that copies those files into seen/ and prints a mark, so
 * the contents are compared without a DOS interpreter or 7plus. A test waits for each prompt
 * before typing, ends the pause after the batch, waits for the exit and then reads the copies.
 * Refused answers run through one parameterised test, and the last test follows a name that ends
 * in the failure trap, where the station directory itself is checked.
 */
#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"

#include <filesystem>
#include <ostream>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

// The script prints this and endJobRunPause waits for it, so both must use the same text.
const std::string copiedAside = "job files copied aside";

// A station whose interpreter only copies the job files aside, into seen/, as the job run
// hands it the batch.
class StationWithoutInterpreter : public ::testing::Test {
protected:
    // The session member is built first, so kwikup is already starting when these files are
    // written. The tests wait for the start screen before they press a key, and the script is
    // needed only at the job run.
    StationWithoutInterpreter() {
        // The echo does not depend on the copy: if cp fails the mark still shows, and the test
        // fails later on the contents. With -n a second call would leave the first copies as they
        // were.
        TmuxSession::writeProgram(session.scratch() / "copy-aside",
                                  "#!/bin/sh\nmkdir -p seen && cp -n dummy1.bat error.bat dummy2.txt format.def seen/\n"
                                  "echo " + copiedAside + "\n");
        session.writeStationFile("format.def", configuredFile);
    }

    std::optional<std::string> seen(const std::string& name) const { return session.readStationFile("seen/" + name); }

    // The relative path is looked up from the station directory, and has to lead to the script
    // written into scratch().
    TmuxSession session{kwikup(), {"COMSPEC=../copy-aside"}};
};

TEST_F(StationWithoutInterpreter, TheAnswersMakeTheJobFiles) {
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Destination:  "));
    const std::vector<std::string> rows = session.screen();
    // Rows count from 0 here, so rows[7] is screen row 8. trimmed also drops the blanks that end
    // the prompt, which is why the next expectation has none.
    EXPECT_EQ(trimmed(rows[7]), " Give the name of the destination e.g. SB ALL@EU or SP CALL@HOMEBBS  etc.");
    EXPECT_EQ(trimmed(rows[8]), " Destination:");
    ASSERT_TRUE(answerPrompt(session, "Destination:  ", "SP QZ0XWV@DB0ABC"));
    ASSERT_TRUE(answerPrompt(session, "Name of the file:  ", "c:\\progs\\tool.zip"));
    ASSERT_TRUE(session.waitForText("Description: "));
    EXPECT_EQ(trimmed(session.screen()[14]), " of a maximum of 60 characters.");
    ASSERT_TRUE(answerPrompt(session, "Description: ", "Test file"));
    // kwikup waits for a key after the batch, so waitForExit would run into its limit without
    // this.
    ASSERT_TRUE(endJobRunPause(session, copiedAside));
    EXPECT_EQ(session.waitForExit(), 0);
    // The path was typed in lower case: the mail carries the bare name in capitals, TOOL.ZIP,
    // while the batch below keeps the whole path, C:\PROGS\TOOL.ZIP.
    EXPECT_EQ(seen("dummy2.txt"), "SP QZ0XWV@DB0ABC\r\nInfo TOOL.ZIP 7+\r\n\r\n         KWIKUP  Ver. 1.4  by QZ0XWV\r\n\r\n"
                                  "Name of the program: TOOL.ZIP\r\nDescription: Test file\r\n\r\nA\r\nB\r\n/EX\r\n");
    // The destination stands on the line after @@top in the copy taken during the job run.
    EXPECT_EQ(seen("format.def"), "@@top\r\nSP QZ0XWV@DB0ABC\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n");
    EXPECT_EQ(seen("dummy1.bat"),
              "@echo off\r\nif not exist C:\\PROGS\\TOOL.ZIP goto fout\r\nif exist TOOL.upl del TOOL.upl\r\n"
              "7plus C:\\PROGS\\TOOL.ZIP -sb 6000 -tb format.def -j -k >0\r\nif errorlevel 1 goto fail\r\n"
              "copy TOOL.upl+dummy2.txt  tsthost.in > 0\r\nif errorlevel 1 goto fail\r\n"
              "del dummy2.txt\r\ndel 0\r\ndel TOOL.upl\r\n"
              "echo:          KWIKUP   Program C:\\PROGS\\TOOL.ZIP has been coded\r\nexit\r\n:fout\r\necho.\r\n"
              "echo:C:\\PROGS\\TOOL.ZIP is not found,check the name or the path!\r\nerror\r\n:fail\r\n"
              "if exist dummy2.txt del dummy2.txt\r\nif exist 0 del 0\r\nif exist TOOL.upl del TOOL.upl\r\n"
              "echo:          KWIKUP   Program C:\\PROGS\\TOOL.ZIP could not be coded; tsthost.in is unchanged\r\n"
              "exit 1\r\n");
    EXPECT_EQ(seen("error.bat"), "\r\ndel dummy2.txt\r\nexit 2\r\n");
}

// A refused answer: a light red warning below the prompt; a key during the warning's pause
// ends it and is the first key of the answer asked again.
struct RefusedAnswer {
    const char* what;
    // This is the refused answer when description is empty; otherwise it must be a name kwikup
    // accepts, so that the description gets asked.
    std::string fileName;
    std::string description;
    // Counted from 1, as cells() does; the prompt is on the row above.
    int warningRow;
    std::string warning;
    std::string accepted;  // typed for the question asked again
    std::string inBatchFile;
    std::string inMail;
    std::size_t sizeOfFile = 0;  // of a file of that name made in the station first
};

void PrintTo(const RefusedAnswer& test, std::ostream* out) { *out << test.what; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ARefusedAnswer : public StationWithoutInterpreter, public ::testing::WithParamInterface<RefusedAnswer> {};

TEST_P(ARefusedAnswer, IsAskedAgainAndTheNextAnswerTaken) {
    const RefusedAnswer& test = GetParam();
    // The file has to exist before its name is answered. Size 0 makes none, for names refused
    // without one.
    if (test.sizeOfFile > 0) session.writeStationFile(test.fileName, std::string(test.sizeOfFile, 'b'));
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerPrompt(session, "Destination:  ", "SB ALL"));
    ASSERT_TRUE(answerPrompt(session, "Name of the file:  ", test.fileName));
    if (!test.description.empty()) {
        ASSERT_TRUE(answerPrompt(session, "Description: ", test.description));
    }
    ASSERT_TRUE(session.waitForText(test.warning));
    // Column 1 is blank, so the warning's first letter is in cell 1, counted from 0.
    const std::vector<PaneCell> warning = session.cells(test.warningRow);
    ASSERT_GE(warning.size(), 2u);
    EXPECT_EQ(warning[1].character, test.warning.substr(0, 1));
    EXPECT_EQ(warning[1].foreground, 9);  // light red
    EXPECT_EQ(warning[1].background, 4);  // blue
    // One key goes alone, to show that it both ends the pause and is kept as the answer's first
    // letter. For warningRow 14 the wait below then looks for the prompt with "t" in rows[12] and
    // an empty rows[13].
    session.sendText(test.accepted.substr(0, 1));
    const std::string prompt = test.description.empty() ? " Name of the file:  " : " Description: ";
    ASSERT_TRUE(session.waitForScreen([&](const std::vector<std::string>& rows) {
        return trimmed(rows[static_cast<std::size_t>(test.warningRow - 2)]) == prompt + test.accepted.substr(0, 1) &&
               trimmed(rows[static_cast<std::size_t>(test.warningRow - 1)]).empty();
    }));
    session.sendText(test.accepted.substr(1));
    session.sendKeys({"Enter"});
    // After a refused name the description is still to come; an empty one gives the bare
    // "Description: " line expected in the mail.
    if (test.description.empty()) {
        ASSERT_TRUE(answerPrompt(session, "Description: ", ""));
    }
    ASSERT_TRUE(endJobRunPause(session, copiedAside));
    EXPECT_EQ(session.waitForExit(), 0);
    const auto batch = seen("dummy1.bat");
    const auto mail = seen("dummy2.txt");
    ASSERT_TRUE(batch.has_value() && mail.has_value());
    EXPECT_NE(batch->find(test.inBatchFile), std::string::npos);
    EXPECT_NE(mail->find(test.inMail), std::string::npos);
}

// The 61 x's are one over the limit and the 60 y's exactly on it. "Dummy2.txt" has a capital to
// show that case does not matter. The line ends around each expected text pin a whole line, not a
// part of one.
INSTANTIATE_TEST_SUITE_P(
    NameOrDescription, ARefusedAnswer,
    ::testing::Values(
        RefusedAnswer{"a name with a semicolon", "my;tool.zip", "", 14, "NO , ; = < > | % + * ? \" IN THE NAME!!",
                      "tool.zip", "\r\n7plus TOOL.ZIP -sb 6000 -tb format.def -j -k >0\r\n", "\r\nDescription: \r\n"},
        RefusedAnswer{"a description of 61 characters", "tool.zip", std::string(61, 'x'), 18, "MAXIMUM 60 CHARS!!",
                      std::string(60, 'y'), "\r\n7plus TOOL.ZIP -sb 6000 -tb format.def -j -k >0\r\n",
                      "\r\nDescription: " + std::string(60, 'y') + "\r\n"},
        RefusedAnswer{"one of the runs own files", "Dummy2.txt", "", 14,
                      "THAT IS ONE OF KWIKUP'S OWN FILES: COPY IT TO ANOTHER NAME FIRST!!", "tool.zip",
                      "\r\n7plus TOOL.ZIP -sb 6000 -tb format.def -j -k >0\r\n", "\r\nDescription: \r\n"},
        RefusedAnswer{"an upload file in the station", "notes.upl", "", 14,
                      "THAT IS ONE OF KWIKUP'S OWN FILES: COPY IT TO ANOTHER NAME FIRST!!", "tool.zip",
                      "\r\n7plus TOOL.ZIP -sb 6000 -tb format.def -j -k >0\r\n", "\r\nDescription: \r\n", 100},
        RefusedAnswer{"a file too big for 255 parts", "big.bin", "", 14,
                      "TOO BIG FOR 255 PARTS OF 6000 BYTES: START KWIKUP WITH --part-size 6035!!", "tool.zip",
                      "\r\n7plus TOOL.ZIP -sb 6000 -tb format.def -j -k >0\r\n", "\r\nDescription: \r\n", 1296421}),
    [](const ::testing::TestParamInfo<RefusedAnswer>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so descriptions
        // may hold no punctuation, and must still differ once the blanks are gone.
        std::string name = info.param.what;
        std::erase(name, ' ');
        return name;
    });

TEST_F(StationWithoutInterpreter, AThreeCharacterBareNameEndsInTheTrapAfterTheMail) {
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    // Without its path the name is A.B, three characters long.
    ASSERT_TRUE(answerJobQuestions(session, "SB NEW", "c:\\a.b", "short"));
    ASSERT_TRUE(endTrapPause(session));
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.readStationFile("format.def"), configuredFile);
    const auto mail = session.readStationFile("dummy2.txt");
    ASSERT_TRUE(mail.has_value());
    // 21 characters are the first two lines: 8 for "SB NEW" and 13 for "Info A.B 7+", line ends
    // included.
    EXPECT_EQ(mail->substr(0, 21), "SB NEW\r\nInfo A.B 7+\r\n");
    // No dummy1.bat or error.bat remains beside the mail and the unchanged format.def.
    EXPECT_EQ(session.stationFiles(), (std::vector<std::string>{"dummy2.txt", "format.def"}));
}

}  // namespace
}  // namespace kwikup::e2e
