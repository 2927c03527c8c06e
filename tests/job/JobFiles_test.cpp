/*
 * Checks the text of the three files a job writes: the info mail dummy2.txt and the batches
 * dummy1.bat and error.bat. A test fills the run state through the fixture, which also derives the
 * names from the answer, then calls the writer and reads the file back from the station. Whole
 * files are compared where the layout matters, single lines where one rule about names is at
 * stake. Deriving must come before writing, as the written lines use the derived names.
 */
#include "files/TextFile.h"
#include "job/DerivedNames.h"
#include "job/InfoMail.h"
#include "job/JobBatchFiles.h"
#include "support/StationTest.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

class JobFilesTest : public testing::StationTest {
protected:
    // Stores the three answers and derives the names in the order base name, then upload name. For
    // "c:\progs\tool.zip" the mail then shows TOOL.ZIP and the batch deletes TOOL.upl.
    void answer(const std::string& destination, const std::string& fileName, const std::string& description) {
        state.destination() = destination;
        state.fileName = fileName;
        state.description = description;
        deriveBaseName(state);
        deriveUploadName(state);
    }
};

TEST_F(JobFilesTest, TheInfoMail) {
    // Slots 6 and 7 supply the two lines between the description and /EX.
    state.definitionLines.slot(6) = "A";
    state.definitionLines.slot(7) = "B";
    answer("SB ALL", "c:\\progs\\tool.zip", "Test file");
    writeInfoMail(state);
    EXPECT_EQ(station.read("dummy2.txt"),
              "SB ALL\r\nInfo TOOL.ZIP 7+\r\n\r\n         KWIKUP  Ver. 1.4  by QZ0XWV\r\n\r\n"
              "Name of the program: TOOL.ZIP\r\nDescription: Test file\r\n\r\nA\r\nB\r\n/EX\r\n");
    // The writers share one text file object, so each has to close it before the next user opens
    // it.
    EXPECT_FALSE(textFile().isOpen());
}

TEST_F(JobFilesTest, AnInfoMailOfEmptyValuesReplacesAnOlderOne) {
    // The old content is far longer than the new mail, so a write that did not truncate would
    // leave a tail of x.
    station.write("dummy2.txt", std::string(3000, 'x'));
    // A drive without a backslash stays part of the name, so the mail says A:TOOL.ZIP. Empty
    // answers still give their lines, which keeps the layout the same.
    answer("", "a:tool.zip", "");
    writeInfoMail(state);
    EXPECT_EQ(station.read("dummy2.txt"),
              "\r\nInfo A:TOOL.ZIP 7+\r\n\r\n         KWIKUP  Ver. 1.4  by QZ0XWV\r\n\r\n"
              "Name of the program: A:TOOL.ZIP\r\nDescription: \r\n\r\n\r\n\r\n/EX\r\n");
}

// The mailbox keeps 60 characters of a title: a long name is shortened there, whole below.
TEST_F(JobFilesTest, TheInfoMailsTitleKeepsItsEndWithinSixtyCharacters) {
    // The name has 56 + 10 = 66 characters. "Info " and " 7+" take 8 of the 60, which leaves 52:
    // 43 letters, the tilde and the last 8 characters "1.TAR.GZ". The line further down carries
    // the full 66.
    const std::string name = std::string(56, 'N') + "_V1.TAR.GZ";
    answer("SB ALL", name, "");
    writeInfoMail(state);
    const std::string mail = station.read("dummy2.txt").value_or("");
    EXPECT_NE(mail.find("\r\nInfo " + std::string(43, 'N') + "~1.TAR.GZ 7+\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("\r\nName of the program: " + name + "\r\n"), std::string::npos);
}

TEST_F(JobFilesTest, TheBatchFiles) {
    // An existing batch must be replaced as a whole, not overwritten in part.
    station.write("error.bat", "older and longer than the new one");
    answer("SB ALL", "c:\\progs\\tool.zip", "Test file");
    writeBatchFiles(state);
    EXPECT_EQ(station.read("dummy1.bat"),
              "@echo off\r\n"
              "if not exist C:\\PROGS\\TOOL.ZIP goto fout\r\n"
              "if exist TOOL.upl del TOOL.upl\r\n"
              "7plus C:\\PROGS\\TOOL.ZIP -sb 6000 -tb format.def -j -k >0\r\n"
              "if errorlevel 1 goto fail\r\n"
              "copy TOOL.upl+dummy2.txt  tsthost.in > 0\r\n"
              "if errorlevel 1 goto fail\r\n"
              "del dummy2.txt\r\n"
              "del 0\r\n"
              "del TOOL.upl\r\n"
              "echo:          KWIKUP   Program C:\\PROGS\\TOOL.ZIP has been coded\r\n"
              "exit\r\n"
              ":fout\r\n"
              "echo.\r\n"
              "echo:C:\\PROGS\\TOOL.ZIP is not found,check the name or the path!\r\n"
              "error\r\n"
              ":fail\r\n"
              "if exist dummy2.txt del dummy2.txt\r\n"
              "if exist 0 del 0\r\n"
              "if exist TOOL.upl del TOOL.upl\r\n"
              "echo:          KWIKUP   Program C:\\PROGS\\TOOL.ZIP could not be coded; tsthost.in is unchanged\r\n"
              "exit 1\r\n");
    EXPECT_EQ(station.read("error.bat"), "\r\ndel dummy2.txt\r\nexit 2\r\n");
    // Index 5 is the sixth line, counted from "@echo off" at 0. The state holds it without the CR
    // LF that the file adds.
    EXPECT_EQ(state.encodeBatch[5], "copy TOOL.upl+dummy2.txt  tsthost.in > 0");
    EXPECT_FALSE(textFile().isOpen());
}

TEST_F(JobFilesTest, TheCopyAndTheDeleteTakeTheUploadNameAsDerived) {
    answer("", "a:tool.zip", "");
    writeBatchFiles(state);
    // "A:TOOL" keeps its drive in the upload name, so copy and del must both use it. Searching
    // with the line ends on both sides makes the whole line match, not a part of a longer one.
    const std::string batch = station.read("dummy1.bat").value_or("");
    EXPECT_NE(batch.find("\r\ncopy A:TOOL.upl+dummy2.txt  tsthost.in > 0\r\n"), std::string::npos);
    EXPECT_NE(batch.find("\r\ndel A:TOOL.upl\r\n"), std::string::npos);
    EXPECT_NE(batch.find("\r\n7plus A:TOOL.ZIP -sb 6000 -tb format.def -j -k >0\r\n"), std::string::npos);
}

// The part size goes to the encoder; a name that begins with "-" goes as a file, not an option.
TEST_F(JobFilesTest, TheEncoderLineTakesThePartSizeAndNamesBeginningWithADash) {
    // The other tests leave the part size alone and get 6000, so this shows that the -sb value
    // comes from the state.
    state.partSize = 30000;
    answer("", "-tool.zip", "");
    writeBatchFiles(state);
    const std::string batch = station.read("dummy1.bat").value_or("");
    // Only the encoder's argument gets the ".\" in front; "if not exist" takes the bare name, as
    // the next check shows.
    EXPECT_NE(batch.find("\r\n7plus .\\-TOOL.ZIP -sb 30000 -tb format.def -j -k >0\r\n"), std::string::npos);
    EXPECT_NE(batch.find("\r\nif not exist -TOOL.ZIP goto fout\r\n"), std::string::npos);
}

// A name with blanks goes quoted wherever a command takes it, as it stands where it is shown.
TEST_F(JobFilesTest, ANameWithBlanksIsQuotedInTheCommands) {
    answer("", "My Dir/My File v2.tar.gz", "");
    writeBatchFiles(state);
    const std::string batch = station.read("dummy1.bat").value_or("");
    // The upload name drops the path and the last four characters: MY FILE V2.TAR.GZ loses "R.GZ"
    // and becomes MY FILE V2.TA.upl. In the copy line the quotes close before the plus sign, so
    // that it still joins two files.
    for (const std::string line : {"if not exist \"MY DIR/MY FILE V2.TAR.GZ\" goto fout",
                                   "if exist \"MY FILE V2.TA.upl\" del \"MY FILE V2.TA.upl\"",
                                   "7plus \"MY DIR/MY FILE V2.TAR.GZ\" -sb 6000 -tb format.def -j -k >0",
                                   "copy \"MY FILE V2.TA.upl\"+dummy2.txt  tsthost.in > 0",
                                   "del \"MY FILE V2.TA.upl\"",
                                   "echo:          KWIKUP   Program MY DIR/MY FILE V2.TAR.GZ has been coded"})
        EXPECT_NE(batch.find("\r\n" + line + "\r\n"), std::string::npos) << line;
}

}  // namespace
}  // namespace kwikup
