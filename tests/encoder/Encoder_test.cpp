/*
 * Runs the encoder on prepared inputs and checks its exit code, its printed text and the exact
 * files it leaves behind. Most tests call it in-process through the fixture's run(); the last two
 * start the built program through a shell, because redirection, exit status and file size limits
 * exist only there. Expected bytes come from stored vectors, whose LF line ends are first turned
 * into CRLF. Table-driven tests that need a clean slate make a StationDirectory for each case,
 * while the others share the fixture's station. Names given to the encoder are mostly relative, so
 * these tests depend on the newest StationDirectory being the working directory.
 */
#include "EncoderTest.h"
#include "platform/LetterCase.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace kwikup::testing {
namespace {

// The words that ask for one combined upload file. Tests that expect a .upl file mostly take them
// from here, so a change shifts many expected names and contents at once.
const std::vector<std::string> batchOptions = {"-sb", "6000", "-tb", "-j", "-k"};

// Puts the file name first and the options after it. The order matters to the vector test, which
// takes the front word as the name of its input.
std::vector<std::string> withBatchOptions(const std::string& name) {
    std::vector<std::string> words{name};
    words.insert(words.end(), batchOptions.begin(), batchOptions.end());
    return words;
}

// The working directory as a DOS name from the root, for names with a drive and directories.
std::string dosNameOf(const std::filesystem::path& directory) {
    // Builds the name from the root down: /tmp/x becomes C:\tmp\x. Going through relative_path()
    // drops the leading slash, which would otherwise be a component of its own.
    std::string name = "C:";
    for (const auto& component : directory.relative_path()) name += "\\" + component.string();
    return name;
}

using VectorsTest = EncoderTest;

// Compares whole files byte for byte, so any change to the header, code lines, template text or
// line ends shows up here.
TEST_F(VectorsTest, EncodeAsTheRealProgramWithDosLineEnds) {
    struct Output {
        std::string written;
        std::string vector;
    };
    struct Case {
        std::vector<std::string> words;
        std::vector<Output> outputs;
    };
    // With the batch options the output is one .upl file that keeps the case of the given name.
    // Without them the names are lower case: .7pl when one part is enough, and .p01, .p02 and so
    // on when it is not.
    const std::vector<Case> cases = {
        {withBatchOptions("F1.BIN"), {{"F1.upl", "sb6000/f1.upl"}}},
        {withBatchOptions("F61.BIN"), {{"F61.upl", "sb6000/f61.upl"}}},
        {withBatchOptions("F62.BIN"), {{"F62.upl", "sb6000/f62.upl"}}},
        {withBatchOptions("F63.BIN"), {{"F63.upl", "sb6000/f63.upl"}}},
        {withBatchOptions("F124.BIN"), {{"F124.upl", "sb6000/f124.upl"}}},
        {withBatchOptions("F3000.BIN"), {{"F3000.upl", "sb6000/f3000.upl"}}},
        {withBatchOptions("TOOL.ZIP"), {{"TOOL.upl", "sb6000/tool.upl"}}},
        {{"F3000.BIN"}, {{"f3000.7pl", "default/f3000.7pl"}}},
        {{"TOOL.ZIP"}, {{"tool.p01", "default/tool.p01"}, {"tool.p02", "default/tool.p02"}}},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps the output of earlier cases out of the file list
        // checked at the end.
        StationDirectory directory;
        const std::string& input = c.words.front();
        writeInputIn(directory, input, vectorFile("in/" + input));
        directory.write("format.def", vectorFile("format.def"));
        ProgramRun result = run(c.words);
        EXPECT_EQ(result.exitCode, 0) << input << result.printed;
        // The inputs count as expected files too, so the final comparison fails on a stray file,
        // such as a separate part beside the upload file, as well as on a missing one.
        std::set<std::string> expectedFiles{input, "format.def"};
        for (const Output& output : c.outputs) {
            // read() gives an optional, so a file that was not written compares unequal to the
            // vector instead of ending the test.
            EXPECT_EQ(directory.read(output.written), withCrLf(vectorFile(output.vector))) << output.written;
            expectedFiles.insert(output.written);
        }
        EXPECT_EQ(filesIn(directory), expectedFiles) << input;
    }
}

TEST_F(VectorsTest, ReportsAsTheRealProgram) {
    writeInput("TOOL.ZIP", vectorFile("in/TOOL.ZIP"));
    writeTemplate();
    std::string expected = vectorFile("sb6000/TOOL.ZIP.stdout");
    // Swaps the banner for this program's own. The count works because the vector starts with a
    // line end and the banner follows at index 1: with the next line end at n, n - 1 characters
    // from index 1 reach just up to it.
    expected.replace(expected.find("[7+"), expected.find('\n', 1) - 1, "[7PLUS v2.2 encoder and decoder of kwikup]");
    // The 10 characters are the eight of the name and its two quotes. A vector without this text
    // would make replace() throw, since find() would return npos.
    expected.replace(expected.find("'tool.upl'"), 10, "'TOOL.upl'");
    EXPECT_EQ(run(withBatchOptions("TOOL.ZIP")).printed, withCrLf(expected));
}

using EncoderErrorsTest = EncoderTest;

// A file whose first code line begins with /EX (or /AB): a mailbox would end the message
// there. The batch's form, and -mb, put a blank before such a line; the plain form keeps the
// real program's bytes. Either way the file decodes whole.
TEST_F(EncoderTest, PutsABlankBeforeACodeLineThatAMailboxWouldObey) {
    struct Case {
        std::string start;
        std::vector<std::string> words;
        std::string written;
        bool blank;
    };
    // The length is given because the bytes start with a zero, at which a plain C string would end
    // and leave nothing.
    const std::string ex("\x00\x4D\x1E\x2A", 4);
    const std::string ab("\x00\x2D\xC4\x6A", 4);
    const std::vector<Case> cases = {
        {ex, withBatchOptions("CRAFTED.ZIP"), "CRAFTED.upl", true},
        {ab, withBatchOptions("CRAFTED.ZIP"), "CRAFTED.upl", true},
        {ex, {"CRAFTED.ZIP"}, "crafted.7pl", false},
        {ex, {"CRAFTED.ZIP", "-mb"}, "crafted.7pl", true},
    };
    for (const Case& c : cases) {
        StationDirectory directory;
        // Four chosen bytes and 2996 fillers make 3000 bytes. Only the start has to be special,
        // since it decides how the first code line begins.
        const std::string original = c.start + std::string(2996, 'k');
        writeInputIn(directory, "CRAFTED.ZIP", original);
        directory.write("format.def", vectorFile("format.def"));
        ASSERT_EQ(run(c.words).exitCode, 0);
        const std::string encoded = directory.read(c.written).value_or("");
        // For ex with a blank this is a line end followed by " /EX", and without one a line end
        // followed directly by "/EX".
        const std::string line = "\r\n" + std::string(c.blank ? " " : "") + "/" + (c.start == ex ? "EX" : "AB");
        EXPECT_NE(encoded.find(line), std::string::npos) << c.written;
        // For the files that start with ex, this rules out the opposite form, so a line with the
        // blank cannot hide a second one without it.
        EXPECT_EQ(encoded.find(c.blank ? "\r\n/EX!" : "\r\n /"), std::string::npos);
        // Without this, the read below could find the original input and pass even if the decoder
        // wrote nothing.
        std::filesystem::remove("CRAFTED.ZIP");
        ASSERT_EQ(run({c.written}).exitCode, 0);
        // The decoder may restore the name in either case, so both are tried. Comparing inside
        // EXPECT_TRUE keeps 3000 raw bytes out of a failure message.
        EXPECT_TRUE(directory.read("crafted.zip").value_or(directory.read("CRAFTED.ZIP").value_or("")) == original);
    }
}

// A name whose long-name line a mailbox would obey goes out in the 8.3 form on the batch's
// road: no long-name line, the 8.3 marker in every header, and the decoder gives the file
// back under the header's name. Other names, and the plain form, keep the long-name line.
TEST_F(EncoderTest, ANameAMailboxWouldObeyGoesOutInTheShortForm) {
    struct Case {
        std::string name;
        std::vector<std::string> words;
        std::string written;
        bool shortForm;
        std::string decoded;
    };
    // The upload name is the given name less its last four characters, so ABORT gives A.upl. The
    // short form also changes what the decoder restores: "Exact Copy.tar.gz" comes back as
    // exact_co.gz, with the stem cut to eight characters, the blank turned into an underscore and
    // only the last extension kept.
    const std::vector<Case> cases = {
        {"example.zip", withBatchOptions("example.zip"), "example.upl", true, "example.zip"},
        {"ABORT", withBatchOptions("ABORT"), "A.upl", true, "abort"},
        {"Exact Copy.tar.gz", withBatchOptions("Exact Copy.tar.gz"), "Exact Copy.ta.upl", true, "exact_co.gz"},
        {"access.log", withBatchOptions("access.log"), "access.upl", false, "access.log"},
        {"example.zip", {"example.zip", "-sb", "6000"}, "example.p01", false, "example.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationDirectory directory;
        const std::string original(9000, 'e');
        writeInputIn(directory, c.name, original);
        directory.write("format.def", vectorFile("format.def"));
        ASSERT_EQ(run(c.words).exitCode, 0);
        const std::string encoded = directory.read(c.written).value_or("");
        // Comparing the search result with the flag tests both directions: the long-name line must
        // be missing in the short form and present otherwise.
        EXPECT_EQ(encoded.find("\r\n/" + c.name.substr(0, 2)) == std::string::npos, c.shortForm);
        // The header's marker; the stop line carries the 8.3 one in either form.
        const std::string header = " (7PLUS v2.2) \xB0\xB1\xB2";
        // The two marker checks belong together: the character after the shared header text must
        // be the 8.3 marker or the asterisk, and the other one must not appear there.
        EXPECT_EQ(encoded.find(header + '\xDB') != std::string::npos, c.shortForm);
        EXPECT_EQ(encoded.find(header + '*') != std::string::npos, !c.shortForm);
        // Three of the cases decode to the input's own name, so a leftover input would pass for a
        // decoded file.
        std::filesystem::remove(c.name);
        // Only one name is passed even for example.p01, yet all 9000 bytes must come back, so the
        // decoder has to find the remaining parts itself.
        ASSERT_EQ(run({c.written}).exitCode, 0);
        EXPECT_EQ(directory.read(c.decoded), original);
    }
}

// Each failure must give its own exit code and message and leave the directory as it was, without
// even an empty upload file.
TEST_F(EncoderErrorsTest, SayWhyAndWriteNothing) {
    struct Case {
        std::string name;
        std::vector<std::string> words;
        std::string inputSize;  // "" for no input file
        bool withTemplate;
        int exitCode;
        std::string message;
    };
    // A part at this block size holds at most 5084 bytes, as 5085 bytes already take two parts in
    // a test below. 255 parts thus hold 1296420 bytes, and 1296421 is one byte too many. The empty
    // file with no template expects 2 rather than 20, which fixes the order: the template is
    // opened before the length is judged.
    const std::vector<Case> cases = {
        {"missing file", withBatchOptions("C:\\PROGS\\NONE.ZIP"), "", true, 2,
         "'C:\\PROGS\\NONE.ZIP' not found. Break."},
        {"bad DOS name", withBatchOptions("A.B.C"), "", true, 2, "'A.B.C' not found. Break."},
        // There, but with no contents to send: said so rather than "not found".
        {"named pipe", withBatchOptions("DATA.BIN"), "fifo", true, 2,
         "'DATA.BIN' is a named pipe (FIFO), not a file to send. Break."},
        {"missing template", withBatchOptions("DATA.BIN"), "100", false, 2, "'format.def': Can't open. Break."},
        {"missing named template", {"DATA.BIN", "-tb", "HEAD.DEF"}, "100", true, 2, "'HEAD.DEF': Can't open. Break."},
        {"empty file", withBatchOptions("DATA.BIN"), "0", true, 20, "Sorry. Can't encode files with zero filelength!"},
        {"empty file, missing template", withBatchOptions("DATA.BIN"), "0", false, 2, "Can't open."},
        {"256 parts", withBatchOptions("DATA.BIN"), "1296421", true, 8, "Not more than 255 parts allowed."},
        {"unknown option", {"DATA.BIN", "-sb", "6000", "-z"}, "100", true, 1, "Unknown option '-z'."},
        {"block size without a number", {"DATA.BIN", "-sb"}, "100", true, 1, "Option '-sb' needs a number."},
        {"block size without a line", {"DATA.BIN", "-sb", "212"}, "100", true, 1, "leaves no room"},
        {"two files", {"DATA.BIN", "MORE.BIN"}, "100", true, 1, "Unexpected argument 'MORE.BIN'"},
        {"no file", {"-j"}, "100", true, 1, "No file given."},
    };
    for (const Case& c : cases) {
        StationDirectory directory;
        // Tested before the size is parsed, as std::stoul would throw on this word. An ordinary
        // open of a pipe for reading waits for a writer, so an encoder that opened it first would
        // hang here rather than fail.
        if (c.inputSize == "fifo") {
            ASSERT_EQ(::mkfifo((directory.path() / "DATA.BIN").c_str(), 0600), 0);
        } else if (!c.inputSize.empty()) {
            writeInputIn(directory, "DATA.BIN", vectorBytes(std::stoul(c.inputSize)));
        }
        if (c.withTemplate) directory.write("format.def", vectorFile("format.def"));
        // Taken after the setup and before the run, so only what the encoder itself adds or
        // removes can make a difference.
        std::set<std::string> before = filesIn(directory);
        ProgramRun result = run(c.words);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_NE(result.printed.find(c.message), std::string::npos) << c.name << ": " << result.printed;
        EXPECT_EQ(filesIn(directory), before) << c.name;
    }
}

// The request for 600 lines is cut to 512 with a message, not refused. The header shows the limit
// in hexadecimal, as 200, and the 40000 bytes then need a second part.
TEST_F(EncoderErrorsTest, LimitsPartsToFiveHundredTwelveLines) {
    writeInput("DATA.BIN", vectorBytes(40000));
    ProgramRun result = run({"DATA.BIN", "-s", "600"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.printed.find("Blocksize limited to 512 lines per file."), std::string::npos);
    EXPECT_TRUE(station.exists("data.p02"));
    EXPECT_NE(content("data.p01").find(" 001 of 002 DATA.BIN     0040000 8000 200 "), std::string::npos);
}

using DosNamesTest = EncoderTest;

TEST_F(DosNamesTest, FindTheFileAsTheHostNamesItAndPutTheUploadFileWhereTheBatchLooks) {
    struct Case {
        std::string onDisk;
        std::string given;
        std::string uploadFile;
        std::string recorded;  // the long-name line and %O
    };
    // The file is found whatever the case of the given name, and the upload file follows the given
    // name while the recorded name follows the one on disk. The last row differs: TOOL.ZIPPED
    // finds tool.zip once its extension is cut to three letters, and the given name is recorded.
    const std::vector<Case> cases = {
        {"TOOL.ZIP", "C:\\<station>\\TOOL.ZIP", "TOOL.upl", "TOOL.ZIP"},
        {"progs/TOOL.ZIP", "<station>/progs/TOOL.ZIP", "TOOL.upl", "TOOL.ZIP"},
        {"tool.zip", "TOOL.ZIP", "TOOL.upl", "tool.zip"},
        {"tool.zip", "C:TOOL.ZIP", "TOOL.upl", "tool.zip"},
        {"progs/Tool.Zip", "PROGS\\TOOL.ZIP", "TOOL.upl", "Tool.Zip"},
        {"progs/tool.zip", "C:\\<station>\\PROGS\\TOOL.ZIP", "TOOL.upl", "tool.zip"},
        {"progs/My-Tool_v2.1.tar.gz", "<STATION>/PROGS/MY-TOOL_V2.1.TAR.GZ", "MY-TOOL_V2.1.TA.upl",
         "My-Tool_v2.1.tar.gz"},
        {"progs/tool.zip", "progs/TOOL.ZIPPED", "TOOL.ZI.upl", "TOOL.ZIPPED"},
    };
    for (const Case& c : cases) {
        StationDirectory directory;
        std::filesystem::create_directories(directory.path() / "progs");
        writeInputIn(directory, c.onDisk, vectorFile("in/TOOL.ZIP"));
        directory.write("format.def", vectorFile("format.def"));
        std::string given = c.given;
        // This placeholder contains the next one, so it has to be replaced first; its 12
        // characters are "C:\" and the nine of <station>.
        if (std::size_t at = given.find("C:\\<station>"); at != std::string::npos)
            given.replace(at, 12, dosNameOf(directory.path()));
        if (std::size_t at = given.find("<station>"); at != std::string::npos)
            given.replace(at, 9, directory.path().string());
        if (std::size_t at = given.find("<STATION>"); at != std::string::npos)
            given.replace(at, 9, upperCased(directory.path().string()));
        ProgramRun result = run(withBatchOptions(given));
        EXPECT_EQ(result.exitCode, 0) << given << result.printed;
        std::string upload = directory.read(c.uploadFile).value_or("");
        // Only this recorded name matches the one inside the vector. Other names change the text,
        // so just the lines that carry the name and the first header are checked.
        if (c.recorded == "TOOL.ZIP") {
            EXPECT_EQ(upload, withCrLf(vectorFile("sb6000/tool.upl"))) << given;
        } else {
            EXPECT_TRUE(upload.starts_with("SP DL1ABC @ DB0XYZ\r\n" + c.recorded + " 1/3   <KWIKUP\r\n")) << given;
            EXPECT_NE(upload.find("\r\n/" + c.recorded + "///"), std::string::npos) << given;
            EXPECT_NE(upload.find(" go_7+. 001 of 003 "), std::string::npos) << given;
        }
        // filesIn() lists the top level only, so an input in progs counts as "progs", which the
        // set keeps once. The upload file must be at the top level even when its input is not.
        std::set<std::string> expectedFiles{c.onDisk.substr(0, c.onDisk.find('/')), "format.def", "progs", c.uploadFile};
        EXPECT_EQ(filesIn(directory), expectedFiles) << given;
    }
}

TEST_F(DosNamesTest, NameTheUploadFileByTheBareNameLessFourCharacters) {
    struct Case {
        std::string given;
        std::string uploadFile;
        std::string headerName;
    };
    // ABCD loses all its characters and leaves ".upl", while A.B is too short to lose four and
    // becomes a.upl. The header has its own rule: the name is cut to 8.3 form and padded to 12
    // characters.
    const std::vector<Case> cases = {
        {"README", "RE.upl", " README       "}, {"TOOL.C", "TO.upl", " TOOL.C       "},
        {"ABCD", ".upl", " ABCD         "},     {"LONGFILENAME.ZIP", "LONGFILENAME.upl", " LONGFILE.ZIP "},
        {"A.B", "a.upl", " A.B          "},
    };
    writeTemplate();
    for (const Case& c : cases) {
        writeInput(c.given, vectorBytes(100));
        ProgramRun result = run(withBatchOptions(c.given));
        EXPECT_EQ(result.exitCode, 0) << c.given;
        EXPECT_NE(content(c.uploadFile).find(c.headerName + "0000100 "), std::string::npos) << c.given;
        EXPECT_NE(result.printed.find("Combined output written to '" + c.uploadFile + "'"), std::string::npos)
            << c.given;
    }
}

TEST_F(DosNamesTest, OverwriteAnUploadFileOfAnotherCase) {
    writeInput("TOOL.ZIP", vectorFile("in/TOOL.ZIP"));
    writeTemplate();
    station.write("tool.upl", "old");
    ProgramRun result = run(withBatchOptions("TOOL.ZIP"));
    EXPECT_NE(result.printed.find("\a\r\nExisting 'tool.upl' overwritten with new file.\r\n"), std::string::npos);
    EXPECT_EQ(content("tool.upl"), withCrLf(vectorFile("sb6000/tool.upl")));
    // On a file system that tells case apart, both names could exist side by side, so this proves
    // that the old file was reused.
    EXPECT_FALSE(station.exists("TOOL.upl"));
}

// The real program takes these for correction files or error reports and encodes nothing.
TEST_F(DosNamesTest, EncodeCorrectionAndErrorReportNamesLikeAnyOther) {
    writeTemplate();
    for (std::string name : {"DATA.CAB", "DATA.C01", "DATA.COR", "DATA.ERR", "DATA.E01", "DATA.7IX", "DATA.X"}) {
        writeInput(name, vectorBytes(100));
        ProgramRun result = run(withBatchOptions(name));
        EXPECT_EQ(result.exitCode, 0) << name;
        std::string upload = name.substr(0, name.size() - 4) + ".upl";
        EXPECT_NE(content(upload).find(" go_7+. 001 of 001 "), std::string::npos) << name;
        // Six of the seven names share DATA.upl, so it is emptied to keep the next name from
        // passing on the text of the one before; DATA.X gives DA.upl.
        station.write(upload, "");
    }
}

TEST_F(DosNamesTest, TakeTheTemplateNamedAfterTheFileBeforeFormatDef) {
    std::filesystem::create_directories(station.path() / "progs");
    writeInput("progs/TOOL.ZIP", vectorBytes(100));
    writeTemplate();
    station.write("progs/tool.def", "@@top\r\nOWN HEAD %o\r\n@@bottom\r\nOWN TAIL\r\n");
    const std::string ownHead = "OWN HEAD tool.zip\r\n go_7+. 001 of 001 TOOL.ZIP ";
    // Skips the seven characters of the "@@top" line with its CRLF and takes the next 20, which
    // are the first heading line with its own CRLF.
    const std::string stationHead = vectorFile("format.def").substr(7, 20);
    struct Case {
        std::vector<std::string> words;
        std::string head;
    };
    const std::vector<Case> cases = {
        {{"PROGS\\TOOL.ZIP", "-sb", "6000", "-tb"}, ownHead},
        // With -j as well, as the real program does: only a template named is taken instead.
        {{"PROGS\\TOOL.ZIP", "-sb", "6000", "-tb", "-j", "-k"}, ownHead},
        {{"PROGS\\TOOL.ZIP", "-sb", "6000", "-tb", "format.def", "-j", "-k"}, stationHead},
    };
    // The cases write to the same TOOL.upl in turn, so the head and tail checks also show that
    // each run replaced the text of the last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size());
        ProgramRun result = run(c.words);
        EXPECT_EQ(result.exitCode, 0) << result.printed;
        std::string upload = content("TOOL.upl");
        EXPECT_TRUE(upload.starts_with(c.head)) << upload;
        EXPECT_EQ(upload.ends_with("\r\nOWN TAIL\r\n"), c.head == ownHead);
        EXPECT_FALSE(station.exists("tool.7pl"));
    }
}

TEST_F(DosNamesTest, WriteTwoEmptyLinesAfterEachPartWithoutATail) {
    writeInput("DATA.BIN", vectorBytes(5085));
    ProgramRun result = run({"DATA.BIN", "-sb", "6000", "-j"});
    EXPECT_EQ(result.exitCode, 0);
    std::string upload = content("DATA.upl");
    EXPECT_TRUE(upload.starts_with(" go_7+. 001 of 002 "));
    std::size_t firstStop = upload.find(" stop_7+.");
    // The stop line is 69 characters long. The eight after it are its own line end, two empty
    // lines and the start of the next part's header.
    EXPECT_EQ(upload.substr(firstStop + 69, 8), "\r\n\r\n\r\n g");
    EXPECT_TRUE(upload.ends_with("\r\n\r\n\r\n"));
}

TEST_F(DosNamesTest, RunAsTheBatchRunsThem) {
    writeInput("TOOL.ZIP", vectorFile("in/TOOL.ZIP"));
    writeTemplate();
    // The shell takes >0 as a redirection into a file named 0, which the test then reads as the
    // program's printed output.
    std::string command =
        "cd '" + station.path().string() + "' && " + SEVENPLUS_PROGRAM + " TOOL.ZIP -sb 6000 -tb -j -k >0";
    int status = std::system(command.c_str());
    // std::system() returns a wait status, not the exit code itself, so WEXITSTATUS has to extract
    // it.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(content("TOOL.upl"), withCrLf(vectorFile("sb6000/tool.upl")));
    EXPECT_TRUE(content("0").ends_with("Encoding successful!\r\n"));

    station.write("EMPTY.BIN", "");
    command = "cd '" + station.path().string() + "' && " + SEVENPLUS_PROGRAM + " EMPTY.BIN -sb 6000 -tb -j -k >0";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 20);
}

// The messages of a failure go to the standard error, not into the file 0.
TEST_F(DosNamesTest, FailAloudAndLeaveNoPartialUploadFile) {
    writeInput("TOOL.ZIP", vectorBytes(40000));
    writeTemplate();
    struct Case {
        std::string what;
        std::string limit;  // sh's ulimit -f, in blocks of 512 bytes
        std::string file;
        int exitCode;
        std::string message;
    };
    // Eight blocks are 4096 bytes, far less than 40000 bytes encode to, so the write fails midway.
    // Going past the limit raises SIGXFSZ, which by default kills the process; exit code 1 with a
    // message therefore requires the program to survive the signal and handle the failed write.
    const Case cases[] = {
        {"a write past the size limit", "8", "TOOL.ZIP", 1, "Write error on 'TOOL.upl': File too large Break."},
        {"a missing file", "unlimited", "NONE.ZIP", 2, "'NONE.ZIP' not found. Break."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command = "cd '" + station.path().string() + "' && ulimit -f " + c.limit + " && " +
                                    SEVENPLUS_PROGRAM + " " + c.file + " -sb 6000 -tb -j -k >0 2>errors";
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), c.exitCode);
        EXPECT_NE(content("errors").find(c.message), std::string::npos) << content("errors");
        EXPECT_EQ(content("0").find("Break."), std::string::npos) << content("0");
        // The shell creates 0 and errors itself. TOOL.upl must be absent, so the part already
        // written before the failure has to be removed.
        EXPECT_EQ(filesIn(station), (std::set<std::string>{"0", "TOOL.ZIP", "errors", "format.def"}));
    }
}

}  // namespace
}  // namespace kwikup::testing
