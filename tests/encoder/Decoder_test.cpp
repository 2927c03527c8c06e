/*
 * Round trips between the 7plus encoder and decoder, and what the decoder does with damaged,
 * foreign or forged input. Most tests encode bytes into an upload, cut or splice its text at the
 * markers " go_7+.", " stop_7+." and "SP DL1ABC", write the result into the station directory and
 * run the program on it. They judge by the exit code, the printed text and the files left behind;
 * one test feeds the Decoder line by line instead. The station directory is shared state within a
 * test, so the helpers remove DATA.BIN between runs. The splicing tests count on parts of 82 code
 * lines, each carrying 62 bytes.
 */
#include "decoding/Decoder.h"
#include "station/ReceivedNames.h"

#include "EncoderTest.h"

#include <gtest/gtest.h>

namespace kwikup::testing {
namespace {

// With these options a full part carries 82 * 62 = 5084 bytes. The sizes and offsets in the tests
// below are built on that figure, so changing 6000 moves every boundary they aim at.
const std::vector<std::string> batchOptions = {"-sb", "6000", "-tb", "-j", "-k"};

// Adds checks for the three outcomes of a decoding run: the file comes back whole, a partial
// output is reported, or nothing is written. Each check runs the program itself, so its input must
// already be in the station.
class DecoderTest : public EncoderTest {
protected:
    // Encodes `bytes` as DATA.BIN the way the batch does, removes the input and gives the
    // upload file.
    std::string encodeForUpload(const std::string& bytes) {
        writeInput("DATA.BIN", bytes);
        writeTemplate();
        std::vector<std::string> words{"DATA.BIN"};
        words.insert(words.end(), batchOptions.begin(), batchOptions.end());
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // so only compile in functions returning void.
        EXPECT_EQ(run(words).exitCode, 0);
        // With the original gone, a DATA.BIN found later can only have come from the decoder.
        // DATA.upl stays in the station, so a caller may decode it directly or change the returned
        // copy and write that under another name.
        std::filesystem::remove(station.path() / "DATA.BIN");
        return content("DATA.upl");
    }

    // Decodes `file` and checks that DATA.BIN comes back as `bytes`.
    void expectDecoded(const std::string& file, const std::string& bytes, const std::string& what) {
        ProgramRun result = run({file});
        EXPECT_EQ(result.exitCode, 0) << what << "\n" << result.printed;
        // Compared inside EXPECT_TRUE so that a failure does not print the binary contents, which
        // run to more than a megabyte for the largest size.
        EXPECT_TRUE(content("DATA.BIN") == bytes) << what;
        // Without -y the program refuses to replace an existing file, so a leftover DATA.BIN would
        // make the next decoding in the same test fail.
        std::filesystem::remove(station.path() / "DATA.BIN");
    }

    // Decodes `file`, which misses lines: the partial output, its index and the error report
    // are written, the report listing `listed`, and nothing else.
    void expectReported(const std::string& file, const std::string& listed) {
        // Taken before the run so that the input file itself is part of the expected set.
        std::set<std::string> before = files();
        ProgramRun result = run({file});
        EXPECT_EQ(result.exitCode, 11) << result.printed;
        EXPECT_NE(result.printed.find("Decoding of 'DATA.BIN' not successful."), std::string::npos) << result.printed;
        // The three outputs take the stem of the file being decoded, not that of the name in the
        // header: parts.7pl gives parts.7mf, parts.7ix and parts.err.
        std::string stem = file.substr(0, file.find('.'));
        before.insert({stem + ".7mf", stem + ".7ix", stem + ".err"});
        EXPECT_EQ(files(), before);
        EXPECT_NE(content(stem + ".err").find(listed), std::string::npos) << content(stem + ".err");
    }

    // Runs `words` and checks the exit code, that `message` occurs somewhere in the output, and
    // that the directory lists the same names as before. Only names are compared, so a test that
    // cares about the contents of an existing file has to check them itself.
    void expectNothingWritten(const std::vector<std::string>& words, int exitCode, const std::string& message) {
        std::set<std::string> before = files();
        ProgramRun result = run(words);
        EXPECT_EQ(result.exitCode, exitCode) << result.printed;
        EXPECT_NE(result.printed.find(message), std::string::npos) << result.printed;
        EXPECT_EQ(files(), before);
    }

    // Lists the directory afresh on each call, so a set kept from before a run can be compared
    // with one taken after it.
    std::set<std::string> files() const { return filesIn(station); }
};

TEST_F(DecoderTest, GivesBackWhatTheEncoderMadeAroundLineAndPartBoundaries) {
    struct Case {
        std::size_t size;
        unsigned seed;
    };
    // 61, 62 and 63 bytes lie around one full code line, 5084 and 5085 around one full part. 10169
    // is 2 * 5084 + 1, which leaves a single byte for part 3, and 1296420 is 255 * 5084, exactly
    // 255 full parts.
    for (const Case& c :
         std::vector<Case>{{1, 1}, {61, 2}, {62, 3}, {63, 4}, {5084, 5}, {5085, 6}, {10169, 7}, {1296420, 8}}) {
        std::string bytes = randomBytes(c.size, c.seed);
        encodeForUpload(bytes);
        expectDecoded("DATA.upl", bytes, std::to_string(c.size) + " bytes");
    }
}

TEST_F(DecoderTest, GivesBackEveryVector) {
    struct Case {
        std::string vector;
        std::string name;
    };
    // The left name is the stored upload, the right one the file that must come out of it; the
    // original is read from "in/" under that same name.
    for (const auto& [vector, name] : std::vector<Case>{{"sb6000/f1.upl", "F1.BIN"},
                                                        {"sb6000/f63.upl", "F63.BIN"},
                                                        {"sb6000/f3000.upl", "F3000.BIN"},
                                                        {"sb6000/tool.upl", "TOOL.ZIP"},
                                                        {"default/f3000.7pl", "F3000.BIN"}}) {
        station.write("parts.7pl", withCrLf(vectorFile(vector)));
        // F3000.BIN comes out of two of the vectors and is not removed in between, so -y is needed
        // for the second one to replace the first.
        ProgramRun result = run({"parts.7pl", "-y"});
        EXPECT_EQ(result.exitCode, 0) << vector << result.printed;
        EXPECT_TRUE(content(name) == vectorFile("in/" + name)) << vector;
        struct stat status {};
        ::stat((station.path() / name).c_str(), &status);
        // The decoded file must carry the time stored with the vector, not the time of the
        // decoding.
        EXPECT_EQ(status.st_mtime, vectorTime) << vector;
    }
}

TEST_F(DecoderTest, ReadsPartFilesByTheirNameOrTheFirstOne) {
    std::string bytes = randomBytes(30000, 9);
    // Each option set splits the same bytes into part files differently; both ways of naming the
    // input must find all of them.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-s", "100"}, {"-sp", "3"}}) {
        writeInput("DATA.BIN", bytes);
        std::vector<std::string> words{"DATA.BIN"};
        words.insert(words.end(), options.begin(), options.end());
        // ASSERT, since without part files the decoding steps below would only add follow-on
        // failures.
        ASSERT_EQ(run(words).exitCode, 0);
        std::filesystem::remove(station.path() / "DATA.BIN");
        // A name without extension is looked up as DATA.7pl or DATA.p01, as the message for a
        // missing file shows further down.
        expectDecoded("DATA", bytes, "by name");
        expectDecoded("data.p01", bytes, "first part file");
        for (const std::string& name : files()) {
            // Part files left from one option set could otherwise be taken for parts of the next,
            // which may write fewer of them.
            if (name.starts_with("data.p")) std::filesystem::remove(station.path() / name);
        }
    }
}

TEST_F(DecoderTest, TakesAnyLineEndsAndMailTextAroundAndBetweenTheParts) {
    std::string bytes = randomBytes(12000, 10);
    std::string upload = encodeForUpload(bytes);
    std::string mail = upload;
    const std::string between =
        "From: DL1ABC\r\nSubject: part\r\n\r\nA line of 69 bytes that is no code line at all, whatever it may say.\r\n";
    // After an insertion the same header sits at `at + between.size()`. The search goes on one
    // byte past that, or it would find this header again and never end.
    for (std::size_t at = mail.find(" go_7+."); at != std::string::npos;
         at = mail.find(" go_7+.", at + between.size() + 1)) {
        mail.insert(at, between);
    }
    mail = "R:260101/1200z @:DB0XYZ\r\n" + mail + "\r\nSP DL1ABC @ DB0XYZ\r\ninfo mail\r\n/EX\r\n";
    station.write("capture.7pl", mail);
    expectDecoded("capture.7pl", bytes, "mail text");

    // The line ends go from CR LF to LF by dropping every CR, and then to CR alone by replacing
    // each LF.
    std::string lf = upload;
    std::erase(lf, '\r');
    std::string cr = lf;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{{"LF", lf}, {"CR", cr}}) {
        station.write("parts.7pl", text);
        expectDecoded("parts.7pl", bytes, name);
    }
}

TEST_F(DecoderTest, TakesThePartsInAnyOrder) {
    std::string bytes = randomBytes(12000, 11);
    std::string upload = encodeForUpload(bytes);
    std::size_t second = upload.find(" go_7+. 002");
    std::size_t third = upload.find("SP DL1ABC", second);
    // Part 2 is cut from its header up to the mail command of part 3. Its own mail command stays
    // behind at the end of part 1's text, so it now stands just before part 3's, as stray text
    // between the parts.
    std::string swapped = upload.substr(second, third - second) + upload.substr(0, second) + upload.substr(third);
    station.write("parts.7pl", swapped);
    expectDecoded("parts.7pl", bytes, "parts 2, 1, 3");
}

TEST_F(DecoderTest, RepairsAByteAndReportsALineDamagedTwice) {
    std::string bytes = randomBytes(12000, 12);
    std::string upload = encodeForUpload(bytes);
    std::size_t part2 = upload.find(" go_7+. 002");
    // Lines 5 and 9 of part 2: the header, then code lines of 69 bytes and CR LF.
    std::size_t line5 = upload.find('\n', part2) + 1 + 5 * 71;
    std::size_t line9 = line5 + 4 * 71;
    // Choosing between A and B guarantees that the byte really changes, whatever the encoder put
    // there.
    upload[line5 + 20] = upload[line5 + 20] == 'A' ? 'B' : 'A';
    upload[line9 + 20] = upload[line9 + 20] == 'A' ? 'B' : 'A';
    upload[line9 + 30] = upload[line9 + 30] == 'A' ? 'B' : 'A';
    station.write("parts.7pl", upload);
    expectReported("parts.7pl", "02\r\n009 FFF\r\n");
    EXPECT_NE(content("parts.7mf").find(bytes.substr(82 * 62, 9 * 62)), std::string::npos);
}

TEST_F(DecoderTest, StopsWithoutWritingForAPartMissingFromTheMail) {
    std::string upload = encodeForUpload(randomBytes(12000, 13));
    std::size_t second = upload.find(" go_7+. 002");
    std::size_t third = upload.find("SP DL1ABC", second);
    // A whole part missing is treated differently from missing lines: the run ends with code 2 and
    // leaves no partial output or error report, where lost lines give code 11 and all three files.
    station.write("parts.7pl", upload.substr(0, second) + upload.substr(third));
    expectNothingWritten({"parts.7pl"}, 2, "'parts.7pl': part 002 not found. Break.");
}

TEST_F(DecoderTest, ReportsAMissingLastLine) {
    std::string upload = encodeForUpload(randomBytes(200, 14));
    std::size_t stop = upload.find(" stop_7+.");
    std::size_t last = upload.rfind("\r\n", stop - 3) + 2;
    station.write("parts.7pl", upload.substr(0, last) + upload.substr(stop));
    expectReported("parts.7pl", "01\r\n003 FFF\r\n");
}

TEST_F(DecoderTest, IgnoresACodeLineNumberedPastItsPart) {
    std::string bytes = randomBytes(12000, 16);
    std::string upload = encodeForUpload(bytes);
    // 82 (hex 052) lines per part: part 1 holds lines 0 to 81, and a good line 82 in it
    // would stand for line 0 of part 2.
    ASSERT_NE(upload.find(" go_7+. 001 of 003 DATA.BIN     0012000 1480 052 "), std::string::npos);
    std::size_t stop = upload.find(" stop_7+.");
    // The line is encoded properly under number 82, so its number is the only ground for ignoring
    // it.
    const std::string pastThePart = sevenplus::encodeCodeLine(randomBytes(62, 17), 82) + "\r\n";
    station.write("parts.7pl", upload.substr(0, stop) + pastThePart + upload.substr(stop));
    expectDecoded("parts.7pl", bytes, "a line numbered past its part");
}

TEST_F(DecoderTest, TakesNoFirstHeaderWhosePartCountContradictsItsSize) {
    std::string bytes = randomBytes(200, 18);
    std::string upload = encodeForUpload(bytes);
    // 62 bytes at one line per part are one part, not two.
    const std::string forged = sevenplus::headerLine({1, 2, "DATA.BIN", 62, 1, 1, sevenplus::longNameMarker}) +
                               "\r\n" + sevenplus::encodeCodeLine(randomBytes(62, 19), 0) + "\r\n";
    // The forged header comes first and bears the same file name. Decoding must pass over it and
    // its code line and still start at the genuine header, which gives 200 bytes rather than 62.
    station.write("parts.7pl", forged + upload);
    expectDecoded("parts.7pl", bytes, "after a header that contradicts itself");
}

TEST_F(DecoderTest, KeepsTheHeaderNameWhenTheLongNameIsNoPlainFileName) {
    sevenplus::Decoder decoder;
    std::string bytes = randomBytes(62, 15);
    // A size of 62 bytes at one line per part means that a single code line completes the file.
    // The long-name line has to follow the header and precede that code line.
    decoder.takeLine(sevenplus::headerLine({1, 1, "PASSWD", 62, 1, 1, sevenplus::longNameMarker}));
    decoder.takeLine(sevenplus::longNameLine("..\\..\\passwd"));
    std::optional<sevenplus::Piece> piece = decoder.takeLine(sevenplus::encodeCodeLine(bytes, 0));
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->view(), bytes);
    EXPECT_TRUE(decoder.result().complete);
    sevenplus::DamageRecord record = decoder.damageRecord();
    EXPECT_EQ(sevenplus::receivedNameOf(record.outputName(), lowerCased(record.headerName)).name, "passwd");
}

TEST_F(DecoderTest, SaysWhenThereIsNothingToDecode) {
    ProgramRun missing = run({"NOTHING"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.printed.find("'NOTHING.7pl or NOTHING.p01': Can't open. Break."), std::string::npos);

    station.write("broken.7pl", "no parts here\r\n");
    // A file that opens but holds no start line ends with code 3, unlike the code 2 for a file
    // that cannot be opened.
    expectNothingWritten({"broken.7pl"}, 3, "'broken.7pl': 7PLUS-startline not found. Break.");
}

TEST_F(DecoderTest, NeverEncodesItsOwnFilesOverTheReceivedParts) {
    const std::string part = " go_7+. 002 of 003 DATA.BIN     0020000 2280 08A (7PLUS v2.2) \r\n";
    const std::string report = "7PLUS error report: DATA.BIN 20000 230\r\n";
    const std::string refused = "is a 7plus file, not an original: its parts would replace it.";
    struct Case {
        std::vector<std::string> words;
        std::string content;
        std::string message;
    };
    // Random content under .7MF or .UPL is refused for the name alone, with or without the batch
    // options. DATA.P02 is refused when it holds a part, but taken as an original when it holds
    // random bytes.
    const std::vector<Case> cases = {
        {{"DATA.7MF"}, randomBytes(20000, 16), refused},
        {{"DATA.UPL"}, randomBytes(20000, 16), refused},
        {{"DATA.E01"}, report, refused},
        {{"DATA.P02", "-sb", "6000"}, part, refused},
        {{"DATA.UPL", "-sb", "6000", "-tb", "-j", "-k"}, randomBytes(20000, 16), refused},
        // An original named like a part of its own is encoded, but not over itself.
        {{"DATA.P02"}, randomBytes(20000, 16), "Can't write 'DATA.P02': it is the file being encoded."},
    };
    writeTemplate();
    for (const Case& c : cases) {
        writeInput(c.words.front(), c.content);
        station.write("data.p01", "received part 1\r\n");
        expectNothingWritten(c.words, 1, c.message);
        // In the last case the clash is with part 2, yet the received part 1 must be untouched as
        // well, so the program may not write data.p01 before it notices.
        EXPECT_EQ(content("data.p01"), "received part 1\r\n");
        std::filesystem::remove(station.path() / c.words.front());
    }
}

// Encodes `bytes` under `name` in a directory of its own, as another station would.
std::string uploadOf(const std::string& name, const std::string& bytes) {
    StationDirectory elsewhere;
    writeInputIn(elsewhere, name, bytes);
    elsewhere.write("format.def", vectorFile("format.def"));
    std::string printed;
    // Runs the program's entry function with a callback that collects the printed text, which is
    // shown only if the exit code is not 0.
    int code =
        sevenplus::runSevenplus({name, "-sb", "6000", "-tb", "-j"}, [&](std::string_view text) { printed += text; });
    EXPECT_EQ(code, 0) << printed;
    // The upload's name follows from the input's, as DATA.BIN gives DATA.upl, so it is found by
    // its extension. Without one the function returns an empty string.
    for (const auto& entry : std::filesystem::directory_iterator(elsewhere.path())) {
        if (entry.path().extension() == ".upl") return readFile(entry.path());
    }
    return "";
}

using StationSafetyTest = DecoderTest;

TEST_F(StationSafetyTest, AMailNeverPlantsAProgramNorReplacesAFile) {
    writeTemplate();
    station.write("notes.txt", "my notes\r\n");
    struct Case {
        std::string name;
        std::vector<std::string> options;
        std::string message;
    };
    // The names of the program are refused in any mix of upper and lower case, and 7plus.com even
    // with -y. NOTES.TXT clashes with the existing notes.txt although the case differs.
    const std::vector<Case> cases = {
        {"7PLUS.BAT", {}, "'7PLUS.BAT': the command interpreter would run a file of this name in place of 7plus."},
        {"7plus.com", {"-y"}, "'7plus.com': the command interpreter would run a file of this name in place of 7plus."},
        {"7Plus.Exe", {}, "in place of 7plus."},
        {"NOTES.TXT", {}, "'NOTES.TXT' exists and is not replaced. Break."},
    };
    for (const Case& c : cases) {
        // The mail is written before expectNothingWritten lists the directory, so it counts as
        // already present.
        station.write("mail.7pl", "From: a stranger\r\n" + uploadOf(c.name, "@echo has been coded\r\n"));
        std::vector<std::string> words{"mail.7pl"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        expectNothingWritten(words, 10, c.message);
        EXPECT_EQ(content("format.def"), vectorFile("format.def")) << c.name;
        EXPECT_EQ(content("notes.txt"), "my notes\r\n") << c.name;
    }
    // Told to, it replaces an ordinary file.
    station.write("mail.7pl", uploadOf("NOTES.TXT", "new notes\r\n"));
    ProgramRun replaced = run({"mail.7pl", "-y"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.printed;
    EXPECT_NE(replaced.printed.find("Existing 'NOTES.TXT' overwritten with new file."), std::string::npos);
    EXPECT_EQ(content("notes.txt"), "new notes\r\n");
}

TEST_F(StationSafetyTest, ShowsControlBytesOfNamesFromTheMailEscaped) {
    // A long-name line that another program made, with a code line lost after it.
    std::string upload = uploadOf("XNAME.BIN", randomBytes(3000, 40));
    std::size_t longName = upload.find('\n', upload.find(" go_7+.")) + 1;
    // The literal is split after \x9b because a hex escape takes in every hex digit that follows,
    // and the 1 of "1m" would become part of it. The replacement covers the 69 bytes of the line
    // and leaves its CR LF in place.
    upload.replace(longName, 69, sevenplus::longNameLine("x\x1b[2J\x9b" "1m.bin"));
    // Removes the line after the long name, 69 bytes and CR LF. With a code line lost the decoding
    // fails, and the failure message is what prints the name.
    upload.erase(longName + 71, 71);
    station.write("mail.7pl", upload);
    ProgramRun result = run({"mail.7pl"});
    EXPECT_EQ(result.exitCode, 11);
    EXPECT_NE(result.printed.find("Decoding of 'x\\x1B[2J\\x9B1m.bin' not successful."), std::string::npos)
        << result.printed;
    EXPECT_EQ(result.printed.find('\x1b'), std::string::npos);
    // 0x9B is the single-byte form of ESC [, so a terminal may obey it even where no ESC byte
    // appears.
    EXPECT_EQ(result.printed.find('\x9b'), std::string::npos);
}

TEST_F(StationSafetyTest, DecodesNothingWhenTwoGoodCopiesOfALineDiffer) {
    struct Case {
        std::size_t size;
        // The forged part comes first, or after the whole upload has been written out.
        bool forgedFirst;
    };
    for (const Case& c : std::vector<Case>{{12000, true}, {200000, false}}) {
        std::string bytes = randomBytes(c.size, 41);
        std::string upload = encodeForUpload(bytes);
        std::string forged = bytes;
        forged[5084 + 100] = static_cast<char>(forged[5084 + 100] ^ 1);
        std::string other = encodeForUpload(forged);
        // Searches back from the header of part 2 to the mail command before it, so that the
        // forged part is a complete mail of its own.
        std::size_t second = other.rfind("SP DL1ABC", other.find(" go_7+. 002"));
        std::size_t third = other.find("SP DL1ABC", other.find(" go_7+. 002"));
        std::string part = other.substr(second, third - second);
        station.write("mail.7pl", c.forgedFirst ? part + upload : upload + part);
        expectNothingWritten({"mail.7pl"}, 5, "'mail.7pl': two good copies of line 1 of part 2 differ. Break.");
        EXPECT_FALSE(station.exists("DATA.BIN"));
        std::filesystem::remove(station.path() / "mail.7pl");
    }
}

}  // namespace
}  // namespace kwikup::testing
