/*
 * Checks the extractor that cuts 7PLUS blocks out of a captured mailbox session, first its single
 * steps and then whole program runs. PieceReader cuts text into lines, blockStartOf reads the head
 * of a block from such a piece, and numberedName finds a free name when the first choice is taken.
 * The fixture tests write a capture into a station directory, run the program with command words
 * and compare the printed table, the exit code and the files left behind. Sizes in that table
 * count each line end as one byte, although the files hold CR LF.
 */
#include "Extraction.h"

#include "EncoderTest.h"

#include <gtest/gtest.h>

namespace kwikup::testing {
namespace {

using sevenplus::BlockKind;
using sevenplus::BlockStart;

// Each piece is copied into a string, because the view handed to the callback need not outlive the
// call. finish() has to come last: it tells the reader that nothing more will follow an open line,
// such as "four" in the first case below.
std::vector<std::string> piecesOf(const std::string& text) {
    std::vector<std::string> pieces;
    sevenplus::PieceReader reader;
    auto onPiece = [&](std::string_view piece) { pieces.emplace_back(piece); };
    // In two halves, so that a CR LF may come split.
    reader.take(std::string_view(text).substr(0, text.size() / 2), onPiece);
    reader.take(std::string_view(text).substr(text.size() / 2), onPiece);
    reader.finish(onPiece);
    return pieces;
}

TEST(PieceReaderTest, CutsAtLineEndsAndEightyBytes) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const std::string eighty(80, 'a');
    // The halves cut at telling places: the first text has 19 bytes and splits after 9, right
    // behind the lone CR of "two"; the second has 9 and splits after 4, between a CR and its LF.
    // The last three cases show that the LF counts towards the eighty bytes: 79 letters and the LF
    // fill one piece, while 80 letters leave "\n" as a piece of its own.
    const std::vector<Case> cases = {
        {"one\r\ntwo\rthree\nfour", {"one\n", "two\n", "three\n", "four"}},
        {"a\r\n\r\nb\r\r\n", {"a\n", "\n", "b\n", "\n"}},
        {std::string(79, 'a') + "\r\n", {std::string(79, 'a') + "\n"}},
        {eighty + "\r\n", {eighty, "\n"}},
        {eighty + "bc\n", {eighty, "bc\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(piecesOf(c.text), c.pieces) << c.text;
}

TEST(BlockStartTest, NamesEachBlockAsTheRealProgramAndOnlyWithPlainNames) {
    struct Case {
        std::string piece;
        std::optional<BlockStart> start;
    };
    const std::string part = " go_7+. 002 of 003 TOOL.ZIP     0012000 1480 052 (7PLUS v2.2) \xB0\xB1\xB2*abc\n";
    // The part number is decimal in the head and hex in the file name, so 010 gives p0a; a single
    // part gets .7pl. Three digits are read: 9012 counts as 901, which is 385 in hex. Dots and
    // slashes within the stem become underscores, as in a_b____x, and ../../etc/x.ERR shrinks to
    // the eight characters ______et but is still a report. A head without a name starts no block.
    const std::vector<Case> cases = {
        {part, BlockStart{BlockKind::part, "tool.p02"}},
        {" go_7+. 010 of 012 MY_FILE_.TAR 0123456 1480 052 (7PLUS v2.2) x\n",
         BlockStart{BlockKind::part, "my_file_.p0a"}},
        {" go_7+. 001 of 001 F62.BIN      0000062 0040 001 (7PLUS v2.2) x\n", BlockStart{BlockKind::part, "f62.7pl"}},
        {" go_7+. 002 of 003 A.B/../X.ZIP 0012000\n", BlockStart{BlockKind::part, "a_b____x.p02"}},
        {" go_7+. 002 of 003\n", std::nullopt},
        {" go_7+. 9012 of 003 TOOL.ZIP\n", BlockStart{BlockKind::part, "tool.p385"}},
        {" go_text. TOOL.ERR\n", BlockStart{BlockKind::report, "tool.err"}},
        {" go_text. TOOL.COR\n", BlockStart{BlockKind::correction, "tool.cor"}},
        {" go_text. tool.err\n", BlockStart{BlockKind::report, "tool.err"}},
        {" go_text. NOTES.TXT\n", std::nullopt},
        {" go_text. ../../etc/x.ERR\n", BlockStart{BlockKind::report, "______et"}},
        {" go_info. BETA.INF\n", BlockStart{BlockKind::info, "beta.inf"}},
        {" go_info. \n", std::nullopt},
        {" go_other. X.Y\n", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<BlockStart> start = sevenplus::blockStartOf(c.piece);
        // Leaves the test on a mismatch, so that past the next check both optionals hold a value
        // and may be dereferenced.
        ASSERT_EQ(start.has_value(), c.start.has_value()) << c.piece;
        if (!start) continue;
        EXPECT_EQ(start->kind, c.start->kind) << c.piece;
        EXPECT_EQ(start->fileName, c.start->fileName) << c.piece;
    }
}

TEST(BlockStartTest, NumbersReportsAndCorrectionsWhoseNameIsTaken) {
    struct Case {
        BlockStart start;
        std::set<std::string> taken;
        std::optional<std::string> name;
    };
    // Takes tool.err and the 255 names tool.e01 to tool.eff, so that no number is left.
    std::set<std::string> all{"tool.err"};
    for (unsigned number = 1; number <= 255; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "tool.e%02x", number);
        all.insert(name);
    }
    // With tool.eff alone free, the search has to go through to the last number to find it.
    std::set<std::string> allButTheLast = all;
    allButTheLast.erase("tool.eff");
    // The number replaces the last two letters of the extension and keeps the first, so .err leads
    // to .e01 and .cor to .c01. The lowest gap wins: with e01 and e03 taken the answer is e02.
    const std::vector<Case> cases = {
        {{BlockKind::report, "tool.err"}, {}, "tool.err"},
        {{BlockKind::report, "tool.err"}, {"tool.err"}, "tool.e01"},
        {{BlockKind::report, "tool.err"}, {"tool.err", "tool.e01", "tool.e03"}, "tool.e02"},
        {{BlockKind::correction, "tool.cor"}, {"tool.cor"}, "tool.c01"},
        {{BlockKind::report, "tool.err"}, allButTheLast, "tool.eff"},
        {{BlockKind::report, "tool.err"}, all, std::nullopt},
    };
    for (const Case& c : cases) {
        auto taken = [&](const std::string& name) { return c.taken.contains(name); };
        EXPECT_EQ(sevenplus::numberedName(c.start, taken), c.name) << c.start.fileName << " " << c.taken.size();
    }
}

class ExtractionTest : public EncoderTest {
protected:
    // Other words must still name capture.txt, since that is the file written here.
    ProgramRun extract(const std::string& capture, std::vector<std::string> words = {"capture.txt", "-x"}) {
        station.write("capture.txt", capture);
        return run(words);
    }
};

// The first `count` lines of a file.
std::string cutOff(const std::string& text, std::size_t count) {
    // The text must hold at least `count` line ends: a failed find gives npos, and adding one
    // wraps it to 0, so the count would start again at the top.
    std::size_t at = 0;
    for (std::size_t line = 0; line < count; ++line) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

TEST_F(ExtractionTest, KeepsWholePartsOverCutOffCopiesAndTheDecoderGetsTheFileBack) {
    const std::string bytes = randomBytes(12000, 21);
    writeInput("DATA.BIN", bytes);
    writeTemplate();
    ASSERT_EQ(run({"DATA.BIN", "-sb", "6000"}).exitCode, 0);
    ASSERT_EQ(run({"DATA.BIN", "-sb", "6000", "-tb", "-j"}).exitCode, 0);
    std::map<std::string, std::string> parts;
    // Each file is kept in memory and removed, so that parts seen later can only come from the
    // capture, and DATA.BIN only from decoding them.
    for (std::string name : {"data.p01", "data.p02", "data.p03", "DATA.upl", "DATA.BIN"}) {
        parts[name] = content(name);
        std::filesystem::remove(station.path() / name);
    }
    const std::string report = " go_text. DATA.ERR\r\n7PLUS error report: DATA.BIN 052 12000\r\n02\r\n004 FFF\r\n"
                               "[5C216000]\r\n00\r\nCRC 1234\r\n stop_text.\r\n";
    // This file occupies data.err, so the report in the capture has to go to data.e01.
    station.write("data.err", "an older report\r\n");
    std::string capture = "Msg #1 from DL1ABC to ALL @ WW\r\nSubject: DATA.BIN\r\n\r\n";
    capture += cutOff(parts["data.p01"], 10);  // with the next head: replaced by the whole copy
    capture += parts["DATA.upl"];
    capture += "\r\nMsg #2 from DL2XYZ\r\n\r\n" + report + "\r\n73\r\n";
    capture += cutOff(parts["data.p02"], 30);  // ended by the next block: the whole one stays
    capture += " go_info. DATA.INF\r\nWhat it is.\r\nLine two.\r\n stop_info.\r\n";
    capture += cutOff(parts["data.p03"], 5);   // ended by the end of the capture

    ProgramRun result = extract(capture);
    EXPECT_EQ(result.exitCode, 0) << result.printed;
    // A code line counts 70 bytes, so 85 lines make 5950. The first row has 743 bytes in 13 lines:
    // 700 for the 10 lines of the cut-off copy and 43 for the 3 lines up to the next block head.
    // The report is 112 bytes on disk but 104 here, one less for each of its 8 CR LF. The total
    // counts the replaced copy but not the two kept rows: 743 + 5950 + 5880 + 2240 + 104 + 22 =
    // 14939.
    for (const char* row : {
             "data.p01        743    13 -\r\n",
             "data.p01     \a\r\nExisting 'data.p01' overwritten with new file.\r\n  5950    85\r\n",
             "data.p02       5880    84\r\n",
             "data.p03       2240    32\r\n",
             "data.e01        104     8\r\n",
             "data.p02     ------ ----- -\r\n"
             "\a'data.p02' is kept: this copy is cut off, the one already there came whole.",
             "data.inf         22     2\r\n",
             "data.p03     ------ ----- -\r\n\a'data.p03' is kept",
             "------------ ====== -----\r\n      Total:  14939\r\n\r\nAll done!\r\n",
         }) {
        EXPECT_NE(result.printed.find(row), std::string::npos) << row << "\n" << result.printed;
    }
    // Compared within EXPECT_TRUE, so that a failure doesn't print whole parts as EXPECT_EQ would.
    EXPECT_TRUE(content("data.p01") == parts["data.p01"]);
    EXPECT_TRUE(content("data.p02") == parts["data.p02"]);
    EXPECT_TRUE(content("data.p03") == parts["data.p03"]);
    // A report keeps its go_text and stop_text lines in the file, while an info file gets only the
    // lines between them.
    EXPECT_EQ(content("data.e01"), report);
    EXPECT_EQ(content("data.err"), "an older report\r\n");
    EXPECT_EQ(content("data.inf"), "What it is.\r\nLine two.\r\n");

    ProgramRun decoded = run({"data"});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.printed;
    EXPECT_TRUE(content("DATA.BIN") == bytes);
}

TEST_F(ExtractionTest, WritesACutOffPartWhenItIsAllThereIs) {
    writeInput("DATA.BIN", randomBytes(12000, 22));
    ASSERT_EQ(run({"DATA.BIN", "-sb", "6000"}).exitCode, 0);
    const std::string part = content("data.p02");
    std::filesystem::remove(station.path() / "data.p02");
    // Neither the first copy nor the report has its end line, so the next head closes each, and
    // the "-" at the end of the row marks it. The lone report head counts 19 bytes: 18 characters
    // and one line end.
    ProgramRun result = extract(cutOff(part, 30) + " go_text. DATA.ERR\r\n" + cutOff(part, 20));
    EXPECT_NE(result.printed.find("data.p02       2100    30 -\r\n"), std::string::npos) << result.printed;
    EXPECT_NE(result.printed.find("data.err         19     1 -\r\n"), std::string::npos) << result.printed;
    // A cut-off copy replaces a cut-off one.
    EXPECT_NE(result.printed.find("overwritten with new file.\r\n  1400    20 -\r\n"), std::string::npos)
        << result.printed;
    // The later copy wins although it has 20 lines against 30, and without -y.
    EXPECT_EQ(content("data.p02"), cutOff(part, 20));
}

TEST_F(ExtractionTest, FiltersAndReportsWhatItFound) {
    const std::string capture =
        "text\r\n go_info. ONE.INF\r\nabc\r\n stop_info.\r\n go_text. ONE.ERR\r\nx\r\n stop_text.\r\n";
    struct Case {
        std::string name;
        std::string captureName;
        std::vector<std::string> words;
        std::string capture;
        int exitCode;
        std::vector<std::string> printed;
        std::set<std::string> written;
    };
    // A word besides the capture's name filters the blocks without regard to case, and a block
    // left out still gets a row of dashes. Finding nothing gives exit code 0; a capture that can't
    // be opened gives 2. CAPTURE.X is extracted without -x. In the last case not even -y lets a
    // block replace the capture, though the two names differ in case.
    const std::vector<Case> cases = {
        {"filter", "capture.txt", {"capture.txt", "-x", "INF"}, capture, 0,
         {"one.inf           4     1\r\n", "one.err      ------ -----\r\n", "Total:      4\r\n"}, {"one.inf"}},
        {"filter first", "capture.txt", {"-x", "capture.txt", "err"}, capture, 0, {"one.inf      ------ -----\r\n"},
         {"one.err"}},
        {"nothing matches", "capture.txt", {"capture.txt", "-x", "zip"}, capture, 0,
         {"No matching files found....\r\n"}, {}},
        {"no blocks", "capture.txt", {"capture.txt", "-x"}, "Msg #1\r\n go_other. A.B\r\n", 0,
         {"No files found....\r\n"}, {}},
        {"capture name", "capture.x", {"CAPTURE.X"}, capture, 0, {"Scanning 'CAPTURE.X' for 7PLUS-files."},
         {"one.inf", "one.err"}},
        // A capture keeps the name the host gave it, whatever the DOS rules make of it.
        {"host name", "cap.bash", {"cap.bash", "-x"}, capture, 0, {"Scanning 'cap.bash' for 7PLUS-files."},
         {"one.inf", "one.err"}},
        {"host name of dots", "a.b.c", {"a.b.c", "-x"}, capture, 0, {"Scanning 'a.b.c'"}, {"one.inf", "one.err"}},
        {"missing capture", "capture.txt", {"none.txt", "-x"}, capture, 2,
         {"\a\r\n'none.txt': Can't open. Break.\r\n"}, {}},
        {"the capture's own name", "One.Inf", {"one.inf", "-x", "-y"}, capture, 0,
         {"one.inf      ------ -----\r\n\a'One.Inf' is kept: it is the capture being read."}, {"one.err"}},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so that no file carries over. The words hold no path,
        // so the run has to work in the directory built last.
        StationDirectory directory;
        directory.write(c.captureName, c.capture);
        std::set<std::string> before = filesIn(directory);
        ProgramRun result = run(c.words);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        // The banner is expected in every case, also when the capture can't be opened.
        EXPECT_NE(result.printed.find("\r\n--------------------\r\n7PLUS file extractor\r\n"), std::string::npos)
            << c.name;
        for (const std::string& text : c.printed)
            EXPECT_NE(result.printed.find(text), std::string::npos) << c.name << ": " << text << "\n" << result.printed;
        std::set<std::string> written;
        for (const std::string& file : filesIn(directory)) {
            if (!before.contains(file)) written.insert(file);
        }
        EXPECT_EQ(written, c.written) << c.name;
        EXPECT_EQ(directory.read(c.captureName), c.capture) << c.name;
    }
}

}  // namespace
}  // namespace kwikup::testing
