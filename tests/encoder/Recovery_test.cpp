/*
 * Plays a sender and a receiver as two directories, damages the part files on the way between them
 * and checks that the original comes back through error reports, corrections or parts sent again.
 * Most tests take the same path: encode at the sender, deliver with code lines left out, decode to
 * exit code 11 with a metafile, an index and a report, carry the report back and bring the answer
 * over. The programs run inside the test process with the directory in question as the current
 * one, so state passes between steps only as files. The order of the steps is part of each
 * scenario, since a later run picks up what earlier ones left behind. Other tests compare whole
 * runs with recorded vectors, or call the report functions directly.
 */
#include "format/Sevenplus.h"
#include "recovery/Reports.h"

#include "EncoderTest.h"
#include "RecoveryVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

namespace kwikup::testing {
namespace {

namespace fs = std::filesystem;


// A snapshot by file name, used to show that a refused run changed nothing: equal maps mean the
// same names with the same bytes. Times are not compared, and a directory that does not exist
// gives an empty map.
std::map<std::string, std::string> contentsOf(const fs::path& directory) {
    std::map<std::string, std::string> files;
    if (!fs::exists(directory)) return files;
    for (const auto& entry : fs::directory_iterator(directory)) files[entry.path().filename()] = readFile(entry.path());
    return files;
}

std::time_t modificationTime(const fs::path& path) {
    // Zeroed first, so that for a path that cannot be read the result is time 0 and not whatever
    // was on the stack.
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mtime;
}

using RecoveryVectorsTest = EncoderTest;

// Each case of the genuine program's recovery vectors, run in a directory that holds its
// inputs, gives what the genuine program gave.
TEST_F(RecoveryVectorsTest, RecoverAsTheRealProgramWithDosLineEnds) {
    // Where the real program leaves the receiver with lines missing, ours says what to do next.
    const auto nextSteps = [](const std::string& stem) {
        // Bare line feeds are right here: expectRecoveryVector puts these texts into the recorded
        // output before it turns all line ends into CR LF.
        return "The error report '" + stem + ".err' has been written. Send it back to the sender,\n"
               "who answers it with a correction file (kwikup makes one of the report).\n"
               "With '" + stem + ".cor' here, decode again: 7plus " + stem + "\n";
    };
    // An anchor in the recorded output. It is replaced by itself plus the next steps, which
    // amounts to an insertion after it. Only its first occurrence is taken, so an anchor has to be
    // long enough to be found at the right place.
    const std::string warningEnd = "the cause may lie with the originating source...\n\n";
    const std::string sysopEnd = "43 lines corrupted, 0 lines rebuilt.\n";
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> mended = {
        {"decode-damaged", {{warningEnd, warningEnd + nextSteps("tool")}}},
        {"part-missing-sysop", {{sysopEnd, sysopEnd + "\n" + nextSteps("big")}}},
    };
    // Cases without an entry in `mended` run with an empty list, so their output has to match the
    // recording apart from the banner and the line ends.
    for (const std::string name :
         {"decode-damaged", "part-missing-sysop", "make-cor", "cor-template-split", "apply-cor", "decode-with-cor",
          "join-auto", "resent-parts", "extract-mail"}) {
        SCOPED_TRACE(name);
        expectRecoveryVector(name, mended.contains(name) ? mended.at(name) : std::vector<std::pair<std::string, std::string>>{});
    }
    // The real program names every part there, not the two it wrote.
    expectRecoveryVector("reencode-r", {{"Encoded 'big.p01' through 'big.p04'.", "Encoded 'big.p02', 'big.p04'."}});
}

// Declared ahead because deliverWithLoss takes a reference to it, while its definition stands
// below the fixture.
struct Loss;

// A sender and a receiver, each a directory of its own.
class RecoveryTest : public EncoderTest {
protected:
    // The two paths are initialised before this body runs, although they are declared at the end
    // of the class.
    RecoveryTest() {
        fs::create_directories(sender);
        fs::create_directories(receiver);
    }

    // Runs the program with `directory` as the current one, as an operator would, so that plain
    // names in `words` and the files written resolve there. The current directory belongs to the
    // whole process, which is why it is put back before the result is judged. The directory has to
    // exist already, as changing to it throws otherwise.
    ProgramRun runIn(const fs::path& directory, const std::vector<std::string>& words) {
        fs::path previous = fs::current_path();
        fs::current_path(directory);
        ProgramRun result = run(words);
        fs::current_path(previous);
        return result;
    }

    // Writes a file and gives it the vectors' fixed time. Encoded parts and reports carry the
    // original's time, so a file left with the time of the test run would make results differ from
    // run to run.
    static void put(const fs::path& directory, const std::string& name, const std::string& content) {
        // The unnamed stream closes at the end of this statement. That has to come before the time
        // is set, because a later flush would move the modification time again.
        std::ofstream(directory / name, std::ios::binary) << content;
        // The access time comes first, then the modification time.
        struct timespec times[2] = {{vectorTime, 0}, {vectorTime, 0}};
        ::utimensat(AT_FDCWD, (directory / name).c_str(), times, 0);
    }

    // A missing file gives a marker text instead of an error, so a comparison with the expected
    // bytes fails in the ordinary way and the test goes on to its other checks.
    static std::string get(const fs::path& directory, const std::string& name) {
        return fs::exists(directory / name) ? readFile(directory / name) : "<missing>";
    }

    // Copies by content, so the copy gets the fixed time whatever the time of the file at `from`.
    static void carry(const fs::path& from, const fs::path& to, const std::string& name) {
        put(to, name, readFile(from / name));
    }

    // Encodes `bytes` as DATA.BIN at the sender into part files.
    std::vector<std::string> encodeAtSender(const std::string& bytes, const std::vector<std::string>& options) {
        put(sender, "DATA.BIN", bytes);
        std::vector<std::string> words{"DATA.BIN"};
        words.insert(words.end(), options.begin(), options.end());
        // EXPECT and not ASSERT, because the fatal macros of GoogleTest return without a value and
        // this method has to return the names.
        EXPECT_EQ(runIn(sender, words).exitCode, 0);
        std::vector<std::string> parts;
        // A directory lists its files in no fixed order. The part numbers are padded with zeros,
        // so sorting by name puts part n at place n - 1, which the callers rely on. A file that
        // fits in one part is called data.7pl.
        for (const auto& entry : fs::directory_iterator(sender)) {
            std::string name = entry.path().filename();
            if (name.starts_with("data.p") || name == "data.7pl") parts.push_back(name);
        }
        std::sort(parts.begin(), parts.end());
        return parts;
    }

    // Defined after Loss, whose members it needs.
    std::vector<std::string> deliverWithLoss(const std::string& bytes, const Loss& loss);

    // Both paths build on the base class's `station`, which is constructed before them.
    fs::path sender = station.path() / "sender";
    fs::path receiver = station.path() / "receiver";
};

// A part file without the code lines `lost` (their numbers within the part).
std::string withoutLines(const std::string& part, const std::set<unsigned>& lost) {
    // Copies the part line by line, leaving out the code lines named. Header, long-name line and
    // footer stay, so the part is still recognised and only the code has gaps. With {0} lost, part
    // 1 drops its third line and a later part its second.
    std::string kept;
    // Code line n follows the header, and in part 1 the long-name line too.
    unsigned first = part.find(" go_7+. 001 ") == 0 ? 2 : 1;
    // Counts lines of the file from 0, so `index - first` is the code line's number within the
    // part. Testing `index < first` before the subtraction keeps the unsigned difference from
    // wrapping for the lines at the head.
    unsigned index = 0;
    for (std::size_t at = 0; at < part.size(); ++index) {
        // Each line is taken with its CR LF, so a dropped line leaves no blank one behind. A last
        // line without a line end runs to the end of the part.
        std::size_t lineEnd = part.find("\r\n", at);
        std::size_t end = lineEnd == std::string::npos ? part.size() : lineEnd + 2;
        if (index < first || !lost.contains(index - first)) kept += part.substr(at, end - at);
        at = end;
    }
    return kept;
}

// One way an upload gets damaged in transit, with what the sender needs to answer it. Places count
// from 0 and follow the sorted part names, so place 2 is part 3.
struct Loss {
    std::string name;
    std::size_t size;
    // Given to the encoder and again when the correction is made, so a split of the upload also
    // splits the correction.
    std::vector<std::string> options;
    // Per part file (by its place, from 0): lost code lines; a part not received at all.
    std::map<std::size_t, std::set<unsigned>> lines;
    // A place listed here is not delivered at all, whatever `lines` says about it.
    std::set<std::size_t> lostParts;
    // Correction files the sender makes.
    std::size_t correctionFiles;
};

const std::vector<Loss> losses = {
    {"a few lines, the last one too", 30000, {}, {{0, {0, 5, 6, 7}}, {1, {137}}, {3, {54}}}, {}, 1},
    {"lines on both sides of a part boundary", 12000, {"-sp", "3"}, {{0, {64}}, {1, {0}}}, {}, 1},
    {"many lines, split corrections", 20000, {"-s", "10"}, {{2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {7, {3}}, {9, {9}}},
     {}, 2},
    {"a whole part", 12000, {"-sp", "4"}, {{3, {1}}}, {1}, 1},
};

// Encodes `bytes` at the sender and puts its parts at the receiver as `loss` damages them.
std::vector<std::string> RecoveryTest::deliverWithLoss(const std::string& bytes, const Loss& loss) {
    // The result names all the parts the sender made, also those not delivered, so that a place in
    // `loss` still finds its name afterwards.
    std::vector<std::string> parts = encodeAtSender(bytes, loss.options);
    for (std::size_t place = 0; place < parts.size(); ++place) {
        if (loss.lostParts.contains(place)) continue;
        // Parts without an entry in `lines` arrive unchanged.
        auto lost = loss.lines.find(place);
        std::string part = get(sender, parts[place]);
        put(receiver, parts[place], lost == loss.lines.end() ? part : withoutLines(part, lost->second));
    }
    return parts;
}

// The full round by report: decode, send the report back, make the correction from it, apply it to
// the metafile. Each kind of loss starts with two empty directories, since parts or a metafile
// left from the case before would be picked up by name.
TEST_F(RecoveryTest, BringsTheOriginalBackFromTheReportsCorrection) {
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.name);
        fs::remove_all(sender);
        fs::remove_all(receiver);
        fs::create_directories(sender);
        fs::create_directories(receiver);
        std::string bytes = randomBytes(loss.size, 20);
        std::vector<std::string> parts = deliverWithLoss(bytes, loss);

        std::vector<std::string> decode{"data"};
        // The case with a whole part lost decodes with -sysop; the others have every part present
        // and decode without it.
        if (!loss.lostParts.empty()) decode.push_back("-sysop");
        ProgramRun decoded = runIn(receiver, decode);
        ASSERT_EQ(decoded.exitCode, 11) << decoded.printed;
        // The metafile already has the full length of the original, with the lost lines as gaps
        // inside it. A correction can therefore put each line at its own place.
        EXPECT_EQ(get(receiver, "data.7mf").size(), loss.size);

        carry(receiver, sender, "data.err");
        std::vector<std::string> make{"data.err"};
        make.insert(make.end(), loss.options.begin(), loss.options.end());
        ProgramRun made = runIn(sender, make);
        ASSERT_EQ(made.exitCode, 0) << made.printed;
        std::vector<std::string> corrections{"data.cor"};
        // The first correction file is data.cor and the further ones count from data.c01. With two
        // files the list is data.cor and data.c01.
        for (std::size_t file = 1; file < loss.correctionFiles; ++file)
            corrections.push_back("data.c0" + std::to_string(file));
        // The name after the last one expected must not exist: data.c02 with two files, data.c01
        // with one.
        EXPECT_FALSE(fs::exists(sender / ("data.c0" + std::to_string(loss.correctionFiles))));
        for (const std::string& correction : corrections) carry(sender, receiver, correction);

        // Only the first file is named. In the split case the run has to find data.c01 by itself
        // to reach exit code 0.
        ProgramRun applied = runIn(receiver, {"data.cor"});
        EXPECT_EQ(applied.exitCode, 0) << applied.printed;
        // Compared inside EXPECT_TRUE, so that a failure does not print thousands of binary bytes.
        EXPECT_TRUE(get(receiver, "DATA.BIN") == bytes);
        // The receiver's file is written during the test, so it has this time only if the program
        // restores the original's time from what was sent.
        EXPECT_EQ(modificationTime(receiver / "DATA.BIN"), vectorTime);
        // The metafile and the index are working files and have to be gone once the original is
        // written.
        EXPECT_FALSE(fs::exists(receiver / "data.7mf"));
        EXPECT_FALSE(fs::exists(receiver / "data.7ix"));
    }
}

// The round without a report: the receiver keeps only the metafile and its index, and the sender's
// intact parts fill the gaps.
TEST_F(RecoveryTest, BringsTheOriginalBackFromReSentParts) {
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.name);
        fs::remove_all(receiver);
        fs::create_directories(receiver);
        std::string bytes = randomBytes(loss.size, 21);
        std::vector<std::string> parts = deliverWithLoss(bytes, loss);
        // The option is given for every kind of loss here, also where all parts arrived, and the
        // exit code is the same 11.
        ASSERT_EQ(runIn(receiver, {"data", "-sysop"}).exitCode, 11);
        // Their lines are in the metafile now.
        for (const std::string& part : parts) fs::remove(receiver / part);

        // The sender sends again the parts that lost anything.
        for (std::size_t place = 0; place < parts.size(); ++place) {
            // Both kinds of loss count: a part that never came and one that came with lines left
            // out. Parts that arrived whole are not sent again.
            if (loss.lostParts.contains(place) || loss.lines.contains(place)) carry(sender, receiver, parts[place]);
        }
        // The same word as for the first decode. With a metafile there, the run fills its gaps
        // instead of starting afresh.
        ProgramRun filled = runIn(receiver, {"data"});
        EXPECT_EQ(filled.exitCode, 0) << filled.printed;
        EXPECT_TRUE(get(receiver, "DATA.BIN") == bytes);
        EXPECT_EQ(modificationTime(receiver / "DATA.BIN"), vectorTime);
        EXPECT_FALSE(fs::exists(receiver / "data.7mf"));
    }
}

// Uses both sources in one run and checks their order by the counts printed. Three parts hold 65,
// 65 and 64 lines. One line of part 1, one of part 3 and the whole of part 2 are lost, 67 in all.
// The re-sent part 2 brings 65 of them, leaving 2, and the correction brings the rest.
TEST_F(RecoveryTest, FillsInFromReSentPartsAndThenTheCorrection) {
    std::string bytes = randomBytes(12000, 22);
    std::vector<std::string> parts = encodeAtSender(bytes, {"-sp", "3"});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {3}));
    put(receiver, parts[2], withoutLines(get(sender, parts[2]), {7}));
    ASSERT_EQ(runIn(receiver, {"data", "-sysop"}).exitCode, 11);
    // The report is made before part 2 is sent again, so the correction also covers the lines of
    // part 2 and overlaps with the part.
    carry(receiver, sender, "data.err");
    ASSERT_EQ(runIn(sender, {"data.err"}).exitCode, 0);
    carry(sender, receiver, "data.cor");
    carry(sender, receiver, parts[1]);
    ProgramRun filled = runIn(receiver, {"data"});
    EXPECT_EQ(filled.exitCode, 0) << filled.printed;
    EXPECT_NE(filled.printed.find("Processing 'data.p02'. Missing lines left: 2"), std::string::npos);
    EXPECT_NE(filled.printed.find("Processing 'data.cor'. Missing lines left: 0"), std::string::npos);
    EXPECT_TRUE(get(receiver, "DATA.BIN") == bytes);
}

// The index holds enough to write the report again, byte for byte. The parts are received under
// another name than the original's, which shows what each file is named after.
TEST_F(RecoveryTest, RecreatesALostReportFromTheIndex) {
    std::string bytes = randomBytes(12000, 23);
    std::vector<std::string> parts = encodeAtSender(bytes, {});
    put(receiver, "upload.p01", withoutLines(get(sender, parts[0]), {1, 2}));
    put(receiver, "upload.p02", get(sender, parts[1]));
    ASSERT_EQ(runIn(receiver, {"upload.p01"}).exitCode, 11);
    // The first report takes its name from the part file given, upload.err. The recreated one is
    // called data.err after the original, so the old text has to be kept here for the comparison.
    std::string report = get(receiver, "upload.err");
    fs::remove(receiver / "upload.err");
    ProgramRun recreated = runIn(receiver, {"upload.7ix"});
    EXPECT_EQ(recreated.exitCode, 0) << recreated.printed;
    EXPECT_NE(recreated.printed.find("Error report has been recreated from 'upload.7ix'."), std::string::npos);
    EXPECT_EQ(get(receiver, "data.err"), report);

    // It has the right first line and nothing usable after it. A damaged index gives exit code 7,
    // one that cannot be found gives 2.
    put(receiver, "broken.7ix", "7PLUS-index\nno more\n");
    EXPECT_EQ(runIn(receiver, {"broken.7ix"}).exitCode, 7);
    EXPECT_EQ(runIn(receiver, {"none.7ix"}).exitCode, 2);
}

// Here the sender only warns about a changed time and still makes the correction; the refusal
// comes at the receiver, where the correction would be mixed with lines of the older upload.
TEST_F(RecoveryTest, RefusesACorrectionFromAChangedOriginalUnlessForced) {
    std::string bytes = randomBytes(12000, 24);
    std::vector<std::string> parts = encodeAtSender(bytes, {});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {8}));
    put(receiver, parts[1], get(sender, parts[1]));
    ASSERT_EQ(runIn(receiver, {"data"}).exitCode, 11);
    carry(receiver, sender, "data.err");
    // Only the time moves, by an hour. The bytes stay the same, which is why the forced correction
    // at the end can still give the right file.
    struct timespec later[2] = {{vectorTime + 3600, 0}, {vectorTime + 3600, 0}};
    ::utimensat(AT_FDCWD, (sender / "DATA.BIN").c_str(), later, 0);
    ProgramRun made = runIn(sender, {"data.err"});
    EXPECT_EQ(made.exitCode, 0);
    EXPECT_NE(made.printed.find("\aWarning: Timestamp in error report differs from the original file!"),
              std::string::npos);
    carry(sender, receiver, "data.cor");
    // Taken after the correction has arrived, so the comparison covers the correction file as well
    // as the metafile, the index and the report.
    std::map<std::string, std::string> before = contentsOf(receiver);

    ProgramRun refused = runIn(receiver, {"data.cor"});
    EXPECT_EQ(refused.exitCode, 18);
    EXPECT_NE(refused.printed.find("with the addition of the '-f' option (force usage)."), std::string::npos);
    EXPECT_EQ(contentsOf(receiver), before);
    // Works only because the refused run left the metafile and the correction in place.
    ProgramRun forced = runIn(receiver, {"data.cor", "-f"});
    EXPECT_EQ(forced.exitCode, 0) << forced.printed;
    EXPECT_TRUE(get(receiver, "DATA.BIN") == bytes);
}

using RecoveryFaultsTest = RecoveryTest;

// A report header of 82 bytes ending in 00: the genuine program cuts it at 80 bytes, takes
// its end for the end of the report and writes the check sum over the part list.
TEST_F(RecoveryFaultsTest, LongNamesSurviveReportsJoinsAndCorrections) {
    // 37 characters. The header has 38 up to and including the first slash, then the name, the
    // second slash and six for the size: 38 + 37 + 1 + 6 = 82.
    const std::string name = "A long name that fills the header.zip";
    std::string bytes = randomBytes(12000, 30);
    put(sender, name, bytes);
    ASSERT_EQ(runIn(sender, {name}).exitCode, 0);
    // The part files take the name cut to eight characters, in lower case and with underscores for
    // the blanks, while the report also carries the long name.
    put(receiver, "a_long_n.p01", withoutLines(get(sender, "a_long_n.p01"), {4}));
    put(receiver, "a_long_n.p02", get(sender, "a_long_n.p02"));
    ASSERT_EQ(runIn(receiver, {"a_long_n"}).exitCode, 11);
    std::string report = get(receiver, "a_long_n.err");
    // Part numbers and line numbers stand in the report as hexadecimal text, line numbers with
    // three digits and counted from 0, so the line left out above appears as 004 under part 01.
    const std::string header = "7PLUS error report: A_LONG_N.ZIP 08A /" + name + "/ 12000\r\n01\r\n004 FFF\r\n";
    ASSERT_NE(report.find(header), std::string::npos) << report;

    // A second station lost another line; its report is joined into the first.
    put(receiver, "a_long_n.p02", withoutLines(get(sender, "a_long_n.p02"), {9}));
    // Part 1 is made whole again, so the second station's only loss is in part 2. The first
    // station's metafile stays in the receiver's directory for the correction later.
    put(receiver, "a_long_n.p01", get(sender, "a_long_n.p01"));
    fs::create_directories(receiver / "other");
    for (const std::string part : {"a_long_n.p01", "a_long_n.p02"}) carry(receiver, receiver / "other", part);
    ASSERT_EQ(runIn(receiver / "other", {"a_long_n"}).exitCode, 11);
    carry(receiver, sender, "a_long_n.err");
    // Saved as .e01 beside the .err file, the name under which the run with -j finds further
    // reports by itself.
    put(sender, "a_long_n.e01", get(receiver / "other", "a_long_n.err"));
    ProgramRun joined = runIn(sender, {"a_long_n.err", "-j"});
    EXPECT_EQ(joined.exitCode, 0);
    EXPECT_NE(joined.printed.find("'a_long_n.e01' has been joined to 'a_long_n.err'."), std::string::npos);
    EXPECT_NE(get(sender, "a_long_n.err").find("/" + name + "/ 12000\r\n01\r\n004 FFF\r\n02\r\n009 FFF\r\n"),
              std::string::npos)
        << get(sender, "a_long_n.err");

    ProgramRun made = runIn(sender, {"a_long_n.err"});
    EXPECT_EQ(made.exitCode, 0) << made.printed;
    carry(sender, receiver, "a_long_n.cor");
    // With the parts gone, only the correction can supply the line the metafile lacks.
    fs::remove(receiver / "a_long_n.p01");
    fs::remove(receiver / "a_long_n.p02");
    // The receiver's metafile came from the first station's parts: line 4 of part 1 is missing.
    ProgramRun applied = runIn(receiver, {"a_long_n.cor"});
    EXPECT_EQ(applied.exitCode, 0) << applied.printed;
    EXPECT_TRUE(get(receiver, name) == bytes);
}

// Whatever the reason a join does not happen, the reports on disk have to stay as they were,
// because a half-joined report would lose what a station asked for.
TEST_F(RecoveryFaultsTest, JoinsNoMissingAndNoCorruptedReport) {
    std::vector<std::string> parts = encodeAtSender(randomBytes(12000, 31), {});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {2}));
    put(receiver, parts[1], get(sender, parts[1]));
    ASSERT_EQ(runIn(receiver, {"data"}).exitCode, 11);
    std::string report = get(receiver, "data.err");
    std::string corrupted = report;
    // The line number changes but the CRC line stays, so the text no longer agrees with its check
    // sum.
    corrupted.replace(corrupted.find("002 FFF"), 7, "003 FFF");
    // Another upload of the same name and size, made at another time; without its check line,
    // which a report may lack.
    std::string otherTime = report.substr(0, report.find("CRC "));
    // Steps over CR, LF and the bracket to the first digit of the time, found at the start of a
    // line so that no other bracket is taken.
    const std::size_t stamp = otherTime.find("\r\n[") + 3;
    // Picks a digit that differs for certain and is still a hexadecimal one: 0 becomes 1, anything
    // else becomes 0.
    otherTime[stamp] = otherTime[stamp] == '0' ? '1' : '0';
    // Cutting at the CRC line also took the end mark with it, so that is put back.
    otherTime += " stop_text.\r\n";

    struct Case {
        std::string name;
        std::vector<std::string> words;
        std::map<std::string, std::string> files;
        int exitCode;
        std::string message;
    };
    // A corrupted report is treated by how it came in: named by the operator, it stops the run
    // with exit code 7; found by the search for .e01, it is only reported and left out, and the
    // run ends with 0.
    const std::vector<Case> cases = {
        {"second report missing", {"data.err", "other.err", "-j"}, {{"data.err", report}}, 2,
         "'other.err': Can't open. Break."},
        {"first report missing", {"data.err", "-j"}, {{"data.e01", report}}, 2, "'data.err': Can't open. Break."},
        {"corrupted report", {"data.err", "data.e01", "-j"}, {{"data.err", report}, {"data.e01", corrupted}}, 7,
         "'data.e01' is corrupted.\r\nNot joined. Break."},
        {"corrupted report found", {"data.err", "-j"}, {{"data.err", report}, {"data.e01", corrupted}}, 0,
         "'data.e01' is corrupted."},
        {"reports of other times", {"data.err", "data.e01", "-j"}, {{"data.err", report}, {"data.e01", otherTime}}, 13,
         "The timestamps contained are different!\r\nBreak."},
    };
    for (const Case& c : cases) {
        fs::remove_all(sender);
        // The original is cleared away too, which shows that joining works on the reports alone.
        fs::create_directories(sender);
        for (const auto& [file, content] : c.files) put(sender, file, content);
        ProgramRun result = runIn(sender, c.words);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << result.printed;
        EXPECT_NE(result.printed.find(c.message), std::string::npos) << c.name << result.printed;
        // Holds for the case with exit code 0 as well: with its only partner left out, data.err
        // must not be rewritten.
        EXPECT_EQ(contentsOf(sender), c.files) << c.name;
    }
}

// The 7plus programs read 80 bytes at a time: an 80-byte header line counts as its first 79
// bytes, an LF in place of the 80th, and then its own LF.
TEST(ReportCheckSum, CountsAnEightyByteHeaderLineAsTheSevenplusProgramsReadIt) {
    // Checks the CRC of a generated report against one worked out here by the reading rule,
    // without running the program.
    sevenplus::DamageRecord record;
    record.headerName = "A_LONG_N.ZIP";
    record.longName = "A long name that fills the head.zip";
    record.size = 12000;
    // 138 lines a part, printed as 08A.
    record.linesPerPart = 0x8A;
    record.timestamp = 0x5C216000;
    record.missing = {4};
    const std::string report = sevenplus::errorReportText(record);
    const std::string header = "7PLUS error report: A_LONG_N.ZIP 08A /" + record.longName + "/ 12000";
    // The test means something only at exactly this length, so it is checked before anything else:
    // the name here has 35 characters, and 38 + 35 + 1 + 6 = 80.
    ASSERT_EQ(header.size(), 80u);
    const std::string rest = "01\n004 FFF\n[5C216000]\n00\n";
    ASSERT_NE(report.find(header + "\n" + rest), std::string::npos) << report;
    char crcLine[16];
    // 79 bytes of the header, one line feed in place of the last 0 of 12000, one for the real line
    // end, then the rest. The printed text begins with a line feed that is skipped below, because
    // `rest` already ends with one.
    std::snprintf(crcLine, sizeof crcLine, "\nCRC %04X\n", sevenplus::crcOf(header.substr(0, 79) + "\n\n" + rest));
    EXPECT_NE(report.find(rest + std::string(crcLine + 1)), std::string::npos) << report;
}

// With n lines a part the valid numbers are 0 to n - 1, so n itself is the first that must be
// refused. Both uses of a report are tried: joining it and making a correction from it.
TEST_F(RecoveryFaultsTest, RefusesAReportLineNumberedPastItsPart) {
    std::vector<std::string> parts = encodeAtSender(randomBytes(12000, 37), {});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {2}));
    put(receiver, parts[1], get(sender, parts[1]));
    ASSERT_EQ(runIn(receiver, {"data"}).exitCode, 11);
    const std::string report = get(receiver, "data.err");
    const std::string start = "7PLUS error report: DATA.BIN ";
    const std::string linesPerPart = report.substr(report.find(start) + start.size(), 3);
    // Line numbers run from 0 to one less than the lines per part; without its check line,
    // which a report may lack.
    std::string pastThePart = report.substr(0, report.find("CRC "));
    pastThePart.replace(pastThePart.find("002 FFF"), 3, linesPerPart);
    pastThePart += " stop_text.\r\n";

    put(sender, "data.err", report);
    put(sender, "data.e01", pastThePart);
    const auto before = contentsOf(sender);
    ProgramRun joined = runIn(sender, {"data.err", "data.e01", "-j"});
    EXPECT_EQ(joined.exitCode, 7) << joined.printed;
    EXPECT_NE(joined.printed.find("Invalid error report: 'data.e01'"), std::string::npos) << joined.printed;
    EXPECT_EQ(contentsOf(sender), before);

    // Now the bad report is the main one, and the run must leave no correction file behind either.
    put(sender, "data.err", pastThePart);
    const auto reportOnly = contentsOf(sender);
    ProgramRun made = runIn(sender, {"data.err"});
    EXPECT_EQ(made.exitCode, 7) << made.printed;
    EXPECT_NE(made.printed.find("'data.err' is no valid error report. Break."), std::string::npos) << made.printed;
    EXPECT_EQ(contentsOf(sender), reportOnly);
}

// `text` with its CRC line made anew for what it now holds, as a forger with the program's
// check sum would make it.
std::string withCheckSumAnew(std::string text, std::string_view first, std::string_view last) {
    // The sum is taken over the changed text between the two marks, so it has to come after the
    // edit. The four digits are replaced in place, and the text must therefore already hold a CRC
    // line. The buffer has room for four digits and the terminator.
    char value[8];
    std::snprintf(value, sizeof value, "%04X", sevenplus::checkSumOf(text, first, last).computed);
    text.replace(text.find("CRC ") + 4, 4, value);
    return text;
}

// A correction line numbered as many as its part has lines belongs to no line of the part:
// it fills neither the next part's first line nor, in the last part, a line past the file.
TEST_F(RecoveryFaultsTest, IgnoresACorrectionLineNumberedPastItsPart) {
    // 49 lines, 10 a part: the fifth and last part has 9.
    const std::string bytes = randomBytes(3000, 41);
    std::vector<std::string> parts = encodeAtSender(bytes, {"-s", "10"});
    ASSERT_EQ(parts.size(), 5u);
    for (std::size_t place = 0; place < parts.size(); ++place) {
        const std::string part = get(sender, parts[place]);
        put(receiver, parts[place], place == 0 ? withoutLines(part, {3}) : place == 1 || place == 4 ? withoutLines(part, {0}) : part);
    }
    ASSERT_EQ(runIn(receiver, {"data"}).exitCode, 11);
    carry(receiver, sender, "data.err");
    ASSERT_EQ(runIn(sender, {"data.err"}).exitCode, 0);
    std::string correction = get(sender, "data.cor");
    // Follows whatever line ends the correction file has, so that the inserted lines look like its
    // own.
    const std::string lineEnd = correction.find("\r\n") == std::string::npos ? "\n" : "\r\n";
    // A full line of bytes that would show in the decoded file if it were taken.
    const std::string foreign(sevenplus::bytesPerCodeLine, 'X');
    for (const auto& [label, number] : {std::pair{" P01:", 10u}, std::pair{" P05:", 9u}}) {
        const std::size_t at = correction.find(label);
        ASSERT_NE(at, std::string::npos) << label;
        char entry[8];
        std::snprintf(entry, sizeof entry, " L%03X:", number);
        // Placed straight after the part's own line, ahead of the genuine entries, so the foreign
        // line is met first. It is encoded with the same number as its label, so the two agree.
        correction.insert(correction.find('\n', at) + 1,
                          entry + lineEnd + sevenplus::encodeCodeLine(foreign, number) + lineEnd);
    }
    // With a fresh check sum the file as a whole is accepted, and the lines have to be judged by
    // their numbers.
    put(receiver, "data.cor", withCheckSumAnew(correction, sevenplus::correctionStart, sevenplus::correctionEnd));
    ProgramRun applied = runIn(receiver, {"data.cor"});
    EXPECT_EQ(applied.exitCode, 0) << applied.printed;
    EXPECT_TRUE(get(receiver, "DATA.BIN") == bytes);
}

// A report without the file's size may name any line: one past the original's end is
// refused, not answered with bytes read past the end of the file.
TEST_F(RecoveryFaultsTest, RefusesAReportWithoutSizeThatNamesALinePastTheOriginal) {
    // 12000 bytes are 194 lines, 138 a part: the last is line 55 (037) of part 2.
    std::vector<std::string> parts = encodeAtSender(randomBytes(12000, 42), {});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {2}));
    put(receiver, parts[1], get(sender, parts[1]));
    ASSERT_EQ(runIn(receiver, {"data"}).exitCode, 11);
    std::string genuine = get(receiver, "data.err");
    const std::string header = "DATA.BIN 08A /DATA.BIN/ 12000";
    ASSERT_NE(genuine.find(header), std::string::npos) << genuine;
    // Drops the long name and the size and keeps the name and the lines per part, so the report
    // itself no longer says where the file ends.
    genuine.replace(genuine.find(header), header.size(), "DATA.BIN 08A");
    for (const auto& [line, exitCode] : {std::pair{"037", 0}, std::pair{"038", 7}}) {
        SCOPED_TRACE(line);
        std::string report = genuine;
        const std::string lostLine = "01\r\n002 FFF";
        // The entry for part 1 is replaced with its part number included, so the report asks for a
        // line of part 2 only.
        report.replace(report.find(lostLine), lostLine.size(), std::string("02\r\n") + line + " FFF");
        put(sender, "data.err", withCheckSumAnew(report, sevenplus::reportStart, sevenplus::reportEnd));
        // Removes the correction of the round before, so that a file found below comes from this
        // run.
        fs::remove(sender / "data.cor");
        ProgramRun made = runIn(sender, {"data.err"});
        EXPECT_EQ(made.exitCode, exitCode) << made.printed;
        EXPECT_EQ(fs::exists(sender / "data.cor"), exitCode == 0);
        if (exitCode != 0) {
            EXPECT_NE(made.printed.find("'data.err' lists lines the original does not have. Break."), std::string::npos)
                << made.printed;
        }
    }
}

// A broken range must be noticed before the correction is applied, though the correction itself is
// good and would fill the one line lost.
TEST_F(RecoveryFaultsTest, TakesNoIndexWithARangeThatEndsWhereItStarts) {
    std::vector<std::string> parts = encodeAtSender(randomBytes(12000, 38), {});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {2}));
    put(receiver, parts[1], get(sender, parts[1]));
    ASSERT_EQ(runIn(receiver, {"data"}).exitCode, 11);
    carry(receiver, sender, "data.err");
    ASSERT_EQ(runIn(sender, {"data.err"}).exitCode, 0);
    carry(sender, receiver, "data.cor");
    // After the range of the lost line 2, one from line 10 to line 10; the end mark and the
    // size are the last eight bytes.
    std::string index = get(receiver, "data.7ix");
    // Two numbers of four bytes, low byte first, both 10. The length 8 is given because the text
    // holds zero bytes, at the first of which a plain literal would end.
    index.insert(index.size() - 8, std::string("\x0a\0\0\0\x0a\0\0\0", 8));
    put(receiver, "data.7ix", index);
    const std::string metafile = get(receiver, "data.7mf");
    ProgramRun applied = runIn(receiver, {"data.cor"});
    EXPECT_EQ(applied.exitCode, 7) << applied.printed;
    EXPECT_NE(applied.printed.find("Invalid index info."), std::string::npos) << applied.printed;
    EXPECT_EQ(get(receiver, "data.7mf"), metafile);
    EXPECT_FALSE(fs::exists(receiver / "DATA.BIN"));
}

// The parts are renamed to upper case and to another stem, so the later ones can be found only
// from the name given. The result is still DATA.BIN, as that name comes from the parts' contents.
TEST_F(RecoveryFaultsTest, FindsLaterPartsWhateverTheirLetterCase) {
    std::string bytes = randomBytes(30000, 32);
    std::vector<std::string> parts = encodeAtSender(bytes, {});
    // Takes the last digit of the part's name, which is enough for fewer than ten parts.
    for (const std::string& part : parts) put(receiver, "TOOL.P0" + part.substr(part.size() - 1), get(sender, part));
    ProgramRun result = runIn(receiver, {"TOOL.P01"});
    EXPECT_EQ(result.exitCode, 0) << result.printed;
    EXPECT_TRUE(get(receiver, "DATA.BIN") == bytes);
}

// With -k, files may go only after success. Both ways of falling short are tried, an incomplete
// decode and a correction with a wrong check sum.
TEST_F(RecoveryFaultsTest, KeepDeletesNothingAfterAFailedDecodeOrARejectedCorrection) {
    std::vector<std::string> parts = encodeAtSender(randomBytes(12000, 33), {});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {2}));
    put(receiver, parts[1], get(sender, parts[1]));
    EXPECT_EQ(runIn(receiver, {"data", "-k"}).exitCode, 11);
    EXPECT_TRUE(fs::exists(receiver / parts[0]));
    EXPECT_TRUE(fs::exists(receiver / parts[1]));

    carry(receiver, sender, "data.err");
    ASSERT_EQ(runIn(sender, {"data.err"}).exitCode, 0);
    std::string correction = get(sender, "data.cor");
    // The label has six characters and its line end two, so 8 leads to the first character of the
    // code line.
    std::size_t code = correction.find(" L002:\r\n") + 8;
    // Swaps one character for another that differs for certain and leaves the check sum as it was,
    // so the file no longer agrees with it.
    correction[code + 3] = correction[code + 3] == 'A' ? 'B' : 'A';
    put(receiver, "data.cor", correction);
    ProgramRun rejected = runIn(receiver, {"data.cor", "-k"});
    EXPECT_EQ(rejected.exitCode, 16) << rejected.printed;
    EXPECT_NE(rejected.printed.find("'data.cor' is corrupted."), std::string::npos);
    EXPECT_TRUE(fs::exists(receiver / "data.cor"));
    EXPECT_TRUE(fs::exists(receiver / parts[0]));
}

TEST_F(RecoveryFaultsTest, KeepDeletesThePartsReportsAndCorrectionsOnceTheFileIsWhole) {
    std::string bytes = randomBytes(12000, 35);
    std::vector<std::string> parts = encodeAtSender(bytes, {});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {2}));
    put(receiver, parts[1], get(sender, parts[1]));
    ASSERT_EQ(runIn(receiver, {"data"}).exitCode, 11);
    // These hold the report's text and serve only by name: the run has to delete the files that
    // belong to the upload once the original is whole.
    for (const std::string name : {"data.e01", "data.cor", "data.c01"}) put(receiver, name, get(receiver, "data.err"));
    carry(sender, receiver, parts[0]);
    ProgramRun whole = runIn(receiver, {"data", "-k"});
    EXPECT_EQ(whole.exitCode, 0) << whole.printed;
    EXPECT_NE(whole.printed.find("Obsolete files deleted!"), std::string::npos) << whole.printed;
    EXPECT_TRUE(get(receiver, "DATA.BIN") == bytes);
    for (const std::string& name : std::vector<std::string>{parts[0], parts[1], "data.err", "data.e01", "data.cor", "data.c01"}) {
        EXPECT_FALSE(fs::exists(receiver / name)) << name;
    }
}

// The original is named with its path, so it lies in another directory than the report. The two
// templates begin differently, and the first lines of data.cor show which was used.
TEST_F(RecoveryFaultsTest, FindsTheTemplateBesideTheOriginalOrElseInTheCurrentDirectory) {
    std::vector<std::string> parts = encodeAtSender(randomBytes(12000, 34), {});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {2}));
    put(receiver, parts[1], get(sender, parts[1]));
    ASSERT_EQ(runIn(receiver, {"data"}).exitCode, 11);
    fs::create_directories(station.path() / "desk" / "orig");
    carry(sender, station.path() / "desk" / "orig", "DATA.BIN");
    put(station.path() / "desk" / "orig", "format.def", vectorFile("format.def"));
    carry(receiver, station.path() / "desk", "data.err");
    ProgramRun made = runIn(station.path() / "desk", {"data.err", "orig/DATA.BIN", "-tb"});
    EXPECT_EQ(made.exitCode, 0) << made.printed;
    EXPECT_TRUE(
        get(station.path() / "desk", "data.cor").starts_with("SP DL1ABC @ DB0XYZ\r\nDATA.COR 1/X   <KWIKUP\r\n"));

    // With none beside the original, the station's own in the current directory.
    fs::remove(station.path() / "desk" / "orig" / "format.def");
    // The second line is filled in from the placeholders: %O becomes DATA.COR, %p the 1 and %q the
    // X of the line expected below.
    put(station.path() / "desk", "format.def", "@@top\r\nSB HERE\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\n/EX\r\n");
    made = runIn(station.path() / "desk", {"data.err", "orig/DATA.BIN", "-tb"});
    EXPECT_EQ(made.exitCode, 0) << made.printed;
    EXPECT_TRUE(get(station.path() / "desk", "data.cor").starts_with("SB HERE\r\nDATA.COR 1/X   <KWIKUP\r\n"));
}

// The header counts after the start mark, after a blank line or below a mail's head. After an
// ordinary line of text it does not, so a note that quotes a report is not taken for one, and a
// start mark alone is not enough.
TEST(ErrorReportTest, IsRecognisedByItsContentAlsoInASavedMail) {
    const std::string report = " go_text. TOOL.ERR\r\n7PLUS error report: TOOL.ZIP 052 20000\r\n02\r\n";
    struct Case {
        std::string text;
        bool report;
    };
    const std::vector<Case> cases = {
        {report, true},
        {"\r\n7PLUS error report: TOOL.ZIP 052 20000\r\n", true},
        {"From: QZ0ABC\r\nSubject: tool.err\r\n\r\n" + report, true},
        {"A note\r\n7PLUS error report: TOOL.ZIP 052 20000\r\n", false},
        {" go_text. NOTES.TXT\r\nSome text\r\n", false},
        {std::string("PK\x03\x04\0\0", 6), false},
    };
    for (const Case& c : cases) EXPECT_EQ(sevenplus::holdsErrorReport(c.text), c.report) << c.text;
}

// The encoding batch's form given an error report: the correction, with the station's
// template, as the one upload file, whatever the report is called and wherever it lies.
class ReportAsUploadTest : public RecoveryTest {
protected:
    // Encodes DATA.BIN at the sender as the encoding batch splits it, into four parts.
    void upload(const std::string& bytes) {
        // The template stays in the sender's directory for the later answer, which is run there
        // with -tb.
        put(sender, "format.def", vectorFile("format.def"));
        parts = encodeAtSender(bytes, {"-sb", "6000"});
        // The tests take away lines from parts at places 0 and 2, so the number of parts has to be
        // certain.
        ASSERT_EQ(parts.size(), 4u);
    }

    // The report of a station `directory` that lost code line `line` of the part at `place`.
    std::string reportOfALostLine(const fs::path& directory, std::size_t place, unsigned line) {
        // Needs the parts that upload() made. The directory becomes a station of its own, with its
        // metafile and index left in it, so the correction can be tried there later.
        fs::create_directories(directory);
        for (std::size_t at = 0; at < parts.size(); ++at) {
            std::string part = get(sender, parts[at]);
            put(directory, parts[at], at == place ? withoutLines(part, {line}) : part);
        }
        EXPECT_EQ(runIn(directory, {"data"}).exitCode, 11);
        return get(directory, "data.err");
    }

    // Runs the batch's command with the report where the original's name would stand. The sender's
    // parts are deleted first, so the answer has to come from the original itself.
    ProgramRun answer(const std::string& report) {
        for (const std::string& part : parts) fs::remove(sender / part);
        return runIn(sender, {report, "-sb", "6000", "-tb", "-j", "-k"});
    }

    // Set by upload() and read by the two methods above, in the order of the part numbers.
    std::vector<std::string> parts;
};

TEST_F(ReportAsUploadTest, TheCorrectionInTheUploadFileBringsTheOriginalBack) {
    const std::string bytes = randomBytes(20000, 40);
    upload(bytes);
    const std::string report = reportOfALostLine(receiver, 0, 2);
    // A second station lost a line of part 3; the reports are joined first.
    const std::string other = reportOfALostLine(station.path() / "other", 2, 7);
    fs::create_directories(sender / "mail");
    // The report as the sender saved it from the mailbox, the mail's head and all.
    put(sender / "mail", "answer.txt", "From: QZ0ABC\r\nSubject: tool.err\r\n\r\n" + report + "\r\n>\r\n");
    put(sender / "mail", "answer.e01", other);
    // Parts are sent from the original, not from its report.
    ProgramRun chosen = runIn(sender, {"mail/answer.txt", "-sb", "6000", "-tb", "-j", "-k", "-r", "2"});
    EXPECT_EQ(chosen.exitCode, 1);
    EXPECT_NE(chosen.printed.find("is an error report: it is answered with its correction"), std::string::npos);
    EXPECT_FALSE(fs::exists(sender / "answer.upl"));
    // The original: in the station, as the report lies elsewhere.
    ProgramRun made = answer("mail/answer.txt");
    ASSERT_EQ(made.exitCode, 0) << made.printed;
    EXPECT_NE(made.printed.find("'mail/answer.e01' has been joined to 'mail/answer.txt'."), std::string::npos);
    const std::string upload = get(sender, "answer.upl");
    EXPECT_TRUE(upload.starts_with("SP DL1ABC @ DB0XYZ\r\nDATA.COR 1/X   <KWIKUP\r\n")) << upload;
    EXPECT_TRUE(upload.ends_with("73 de DL1ABC\r\n/EX\r\n"));
    // The correction exists only inside the upload file, with no separate copy left at the sender.
    EXPECT_FALSE(fs::exists(sender / "data.cor"));

    // Each station takes the correction out of the mail and gets the file back.
    for (const fs::path& directory : {receiver, station.path() / "other"}) {
        SCOPED_TRACE(directory.filename().string());
        // Without the parts, the lost line can come only from the correction.
        for (const std::string& part : parts) fs::remove(directory / part);
        put(directory, "mail.txt", upload);
        // Takes data.cor out of the mail, past the template's text around it, for the next run.
        ASSERT_EQ(runIn(directory, {"mail.txt", "-x"}).exitCode, 0);
        ProgramRun applied = runIn(directory, {"data.cor"});
        EXPECT_EQ(applied.exitCode, 0) << applied.printed;
        EXPECT_TRUE(get(directory, "DATA.BIN") == bytes);
    }
}

// The upload form is stricter than the plain one: a changed time stops it with exit code 18, where
// the plain command only warns and ends with 0.
TEST_F(ReportAsUploadTest, RefusesAnOriginalItCannotFindOrThatHasChanged) {
    const std::string bytes = randomBytes(20000, 41);
    upload(bytes);
    const std::string report = reportOfALostLine(receiver, 0, 2);
    fs::create_directories(sender / "files");
    struct Case {
        std::string name;
        // Where the original lies, under the sender; empty for nowhere.
        std::string original;
        std::string content;
        std::time_t time;
        int exitCode;
        std::string message;
    };
    // The original may lie beside the report or in the current directory. Size is tried from both
    // sides, one byte more and one byte less, with the time left equal; the last row keeps the
    // bytes and moves only the time.
    const std::vector<Case> cases = {
        {"beside the report", "files/DATA.BIN", bytes, vectorTime, 0, "Compiled correction file 'data.cor'."},
        {"nowhere", "", bytes, vectorTime, 2,
         "'DATA.BIN' not found beside 'files/data.err' nor in the current directory. Break."},
        {"of another size", "DATA.BIN", bytes + "x", vectorTime, 15, "Filesize in error report differs"},
        {"shorter", "DATA.BIN", bytes.substr(0, bytes.size() - 1), vectorTime, 15, "Filesize in error report differs"},
        {"changed since", "DATA.BIN", bytes, vectorTime + 3600, 18,
         "Timestamp in error report differs from the original 'DATA.BIN': it has changed since the upload. Break."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are cleared before each case, as an original left by the case before would
        // be found. The old upload file goes too, so the last check speaks of this run.
        fs::remove(sender / "DATA.BIN");
        fs::remove(sender / "files" / "DATA.BIN");
        fs::remove(sender / "data.upl");
        put(sender / "files", "data.err", report);
        if (!c.original.empty()) {
            put(sender, c.original, c.content);
            // Replaces the fixed time that put() gave the file with the one of the case.
            struct timespec times[2] = {{c.time, 0}, {c.time, 0}};
            ::utimensat(AT_FDCWD, (sender / c.original).c_str(), times, 0);
        }
        ProgramRun made = answer("files/data.err");
        EXPECT_EQ(made.exitCode, c.exitCode) << made.printed;
        EXPECT_NE(made.printed.find(c.message), std::string::npos) << made.printed;
        EXPECT_EQ(fs::exists(sender / "data.upl"), c.exitCode == 0);
    }
}

// The foreign part has the file name and the size that belong to the upload, but its header names
// another original. It must not get into the metafile.
TEST_F(RecoveryFaultsTest, ARejectedForeignPartChangesNothing) {
    std::vector<std::string> parts = encodeAtSender(randomBytes(12000, 35), {});
    put(receiver, parts[0], withoutLines(get(sender, parts[0]), {2}));
    put(receiver, parts[1], get(sender, parts[1]));
    ASSERT_EQ(runIn(receiver, {"data"}).exitCode, 11);
    std::map<std::string, std::string> before = contentsOf(receiver);

    put(sender, "OTHER.BIN", randomBytes(12000, 36));
    ASSERT_EQ(runIn(sender, {"OTHER.BIN"}).exitCode, 0);
    put(receiver, "data.p01", get(sender, "other.p01"));
    // The snapshot takes in the change the test itself made, so what remains to compare is the
    // work of the run.
    before["data.p01"] = get(receiver, "data.p01");
    ProgramRun result = runIn(receiver, {"data"});
    EXPECT_EQ(result.exitCode, 11) << result.printed;
    EXPECT_NE(result.printed.find("do not refer\r\nto the same original file!"), std::string::npos);
    EXPECT_EQ(contentsOf(receiver), before);
}

// Where our program and the real one part: each case as the real program runs it, or as
// it should have run it, from files made by the encoder itself.
TEST_F(RecoveryTest, DoesWhatTheRealProgramDoesOrMendsIt) {
    struct Case {
        std::string name;
        // Makes the files the case starts from; the words then run in `where`.
        std::function<void()> prepare;
        // A reference, so only `sender` or `receiver` may stand here. They are members of the
        // fixture and outlive the table, while a path built on the spot would be gone before the
        // case runs.
        const fs::path& where;
        std::vector<std::string> words;
        int exitCode;
        std::string message;
        // Checked after the run, for what its exit code and output do not show.
        std::function<bool()> holds;
    };
    // Encodes a file of the given size in one step. A fatal failure inside leaves only this
    // lambda, so the case goes on and its own checks then fail as well.
    auto make = [this](const fs::path& directory, const std::string& name, std::size_t size,
                       const std::vector<std::string>& options = {}) {
        put(directory, name, randomBytes(size, 50));
        std::vector<std::string> words{name};
        words.insert(words.end(), options.begin(), options.end());
        ASSERT_EQ(runIn(directory, words).exitCode, 0) << name;
    };
    // The receiver decodes what came of the sender's parts, and has the report.
    auto decodeAtReceiver = [this](const std::vector<std::string>& words, int exitCode) {
        ProgramRun decoded = runIn(receiver, words);
        ASSERT_EQ(decoded.exitCode, exitCode) << decoded.printed;
    };
    // With nothing listed as lost, this is an unchanged copy under the same name.
    auto received = [this](const std::string& name, const std::set<unsigned>& lost = {}) {
        put(receiver, name, withoutLines(get(sender, name), lost));
    };
    const std::vector<Case> cases = {
        {"-s alone is 512 lines", [&] { put(sender, "BIG", randomBytes(40000, 51)); }, sender, {"BIG", "-s"}, 0,
         "Encoded 'big.p01' through 'big.p02'.",
         [&] { return get(sender, "big.p01").find(" 001 of 002 BIG          0040000 8000 200 ") != std::string::npos; }},
        {"-s alone before the name", [&] { put(sender, "BIG", randomBytes(40000, 51)); }, sender, {"-s", "BIG", "-j"},
         0, "Combined output written to 'big.upl'",
         [&] { return get(sender, "big.upl").find(" 002 of 002 BIG          0040000 ") != std::string::npos; }},
        {"-s alone for correction files",
         [&] {
             // 512 lines a part. The 200 lines lost from part 1 fit into one correction file of
             // that length, so no data.c01 may appear.
             make(sender, "DATA.BIN", 40000, {"-s"});
             std::set<unsigned> lost;
             for (unsigned line = 0; line < 200; ++line) lost.insert(line);
             received("data.p01", lost);
             received("data.p02");
             decodeAtReceiver({"data"}, 11);
             carry(receiver, sender, "data.err");
         },
         sender, {"data.err", "-s"}, 0, "Compiled correction file 'data.cor'.\r\n",
         [&] { return fs::exists(sender / "data.cor") && !fs::exists(sender / "data.c01"); }},
        {"an original named like a part", [&] { put(sender, "paper.pdf", randomBytes(5000, 52)); }, sender,
         {"paper.pdf"}, 0, "Encoded 'paper.7pl'.", [&] { return fs::exists(sender / "paper.7pl"); }},
        {"an original named like a report", [&] { put(sender, "notes.e4a", randomBytes(5000, 52)); }, sender,
         {"notes.e4a"}, 0, "Encoded 'notes.7pl'.", [&] { return fs::exists(sender / "notes.7pl"); }},
        {"a text file that holds 7plus parts",
         [&] {
             // Twelve bytes make a single part. The original is deleted after the renaming, so a
             // DATA.BIN found later would mean that the text file had been decoded.
             make(sender, "DATA.BIN", 12);
             fs::rename(sender / "data.7pl", sender / "notes.txt");
             fs::remove(sender / "DATA.BIN");
         },
         // Only 7plus's own kinds of file are decoded: notes.txt is an original to send.
         sender, {"notes.txt"}, 0, "Encoded 'notes.7pl'.",
         [&] {
             return get(sender, "notes.7pl").find(" NOTES.TXT ") != std::string::npos &&
                    !fs::exists(sender / "DATA.BIN");
         }},
        {"a name of two dots that holds 7plus parts",
         [&] {
             make(sender, "DATA.BIN", 12);
             fs::rename(sender / "data.7pl", sender / "x..y");
             fs::remove(sender / "DATA.BIN");
         },
         sender, {"x..y"}, 0, "Encoded 'x_.7pl'.", [&] { return !fs::exists(sender / "DATA.BIN"); }},
        {"the decoding command given again",
         [&] {
             make(sender, "README", 12000);
             received("readme.p01");
             received("readme.p02");
             decodeAtReceiver({"readme"}, 0);
         },
         // The real program encodes the file over the parts it came in.
         receiver, {"readme"}, 10, "'README' exists and is not replaced. Break.",
         [&] {
             // Neither the parts nor the decoded file may have changed, byte for byte.
             return get(receiver, "readme.p01") == get(sender, "readme.p01") &&
                    get(receiver, "README") == get(sender, "README");
         }},
        {"a dot file's part in a capture",
         [&] {
             // The name has nothing before its dot, so the part file is called .7pl. It is renamed
             // to play a capture from which it has to be taken out again.
             make(sender, ".profile", 12);
             fs::rename(sender / ".7pl", sender / "cap.txt");
         },
         // A hidden name is not written as it stands.
         sender, {"cap.txt", "-x"}, 0, "'.7pl' would be a hidden file: written as '_.7pl' instead.\r\n_.7pl           280",
         [&] { return get(sender, "_.7pl") == get(sender, "cap.txt") && !fs::exists(sender / ".7pl"); }},
        {"a correction for a dot file",
         [&] {
             make(sender, ".profile", 20000);
             put(receiver, "capture.txt",
                 withoutLines(get(sender, ".p01"), {3}) + get(sender, ".p02") + get(sender, ".p03"));
             ASSERT_EQ(runIn(receiver, {"capture.txt", "-x"}).exitCode, 0);
             decodeAtReceiver({"_"}, 11);
             carry(receiver, sender, "_.err");
             // The real program refuses to write '.cor', a hidden file. Ours reads no hidden
             // original that a report names, only one the operator names.
             EXPECT_EQ(runIn(sender, {"_.err"}).exitCode, 7);
             ProgramRun made = runIn(sender, {"_.err", ".profile"});
             ASSERT_EQ(made.exitCode, 0) << made.printed;
             EXPECT_NE(made.printed.find("'.cor' would be a hidden file: written as '_.cor' instead."),
                       std::string::npos);
             EXPECT_FALSE(fs::exists(sender / ".cor"));
             // The correction goes back as a capture too, and the extraction gives it the name
             // _.cor.
             put(receiver, "answer.txt", get(sender, "_.cor"));
             ASSERT_EQ(runIn(receiver, {"answer.txt", "-x"}).exitCode, 0);
         },
         receiver, {"_.cor"}, 0, "Correction successful! '_.profile', 20000 bytes.",
         [&] { return get(receiver, "_.profile") == get(sender, ".profile"); }},
        {"a correction run that read correction files stays incomplete",
         [&] {
             make(sender, "DATA.BIN", 12000);
             received("data.p01", {3});
             received("data.p02");
             decodeAtReceiver({"data"}, 11);
             carry(receiver, sender, "data.err");
             ASSERT_EQ(runIn(sender, {"data.err"}).exitCode, 0);
             for (const char* file : {"data.7mf", "data.7ix", "data.err"}) fs::remove(receiver / file);
             received("data.p01", {3, 5});
             decodeAtReceiver({"data"}, 11);
             carry(sender, receiver, "data.cor");
         },
         receiver, {"data"}, 16, "\r\n1 corrupted line left.\r\n", [] { return true; }},
        {"bit 8 stripped in a later part",
         [&] {
             make(sender, "F.BIN", 12000);
             received("f.p01");
             std::string part = get(sender, "f.p02");
             // Clears the top bit of each byte, as a line that carries only seven bits does. Part
             // 1 is intact, so the damage shows only after decoding has begun, and no metafile may
             // stay behind.
             for (char& byte : part) byte = static_cast<char>(byte & 0x7F);
             put(receiver, "f.p02", part);
         },
         receiver, {"f"}, 9, "'f.p02':\r\nBit 8 has been stripped! Can't decode.\r\n",
         [&] { return !fs::exists(receiver / "f.7mf"); }},
        {"bit 8 stripped in a later part of an upload",
         [&] {
             make(sender, "F.BIN", 12000, {"-j"});
             std::string upload = get(sender, "F.upl");
             // Starts at the header of part 2, so part 1 in the same upload file stays readable.
             for (std::size_t at = upload.find(" go_7+. 002"); at < upload.size(); ++at)
                 upload[at] = static_cast<char>(upload[at] & 0x7F);
             put(receiver, "f.upl", upload);
         },
         receiver, {"f.upl"}, 9, "'f.upl':\r\nBit 8 has been stripped! Can't decode.\r\n",
         [&] { return !fs::exists(receiver / "f.7mf"); }},
        {"the long name back from a re-sent part 1",
         [&] {
             make(sender, "LongName.Bin", 12000);
             // The long name stands only in part 1, so after this decode the receiver does not
             // know it yet.
             received("longname.p02");
             decodeAtReceiver({"longname", "-sysop"}, 11);
             fs::remove(sender / "longname.p01");
             ASSERT_EQ(runIn(sender, {"LongName.Bin", "-r", "1"}).exitCode, 0);
             carry(sender, receiver, "longname.p01");
         },
         receiver, {"longname"}, 0, "Correction successful! 'LongName.Bin', 12000 bytes.",
         [&] { return get(receiver, "LongName.Bin") == get(sender, "LongName.Bin"); }},
        {"the long name from a re-sent part 1 none of whose lines is missing",
         [&] {
             make(sender, ".profile", 20000);
             std::string first = get(sender, ".p01");
             // The long name is on the second line of part 1. Eight characters of that line are
             // overwritten, as many as .profile has, and all the code lines stay whole.
             std::size_t longName = first.find('\n') + 1;
             first.replace(longName + 10, 8, "XXXXXXXX");
             put(receiver, "_.p01", first);
             put(receiver, "_.p02", withoutLines(get(sender, ".p02"), {3}));
             put(receiver, "_.p03", get(sender, ".p03"));
             decodeAtReceiver({"_"}, 11);
             // All code lines of part 1 are already in the metafile, so the long name is the one
             // thing it adds. A run that passes over parts without missing lines would end with
             // the short name _.pro.
             put(receiver, "_.p01", get(sender, ".p01"));
             put(receiver, "_.p02", get(sender, ".p02"));
         },
         receiver, {"_"}, 0, "Correction successful! '_.profile', 20000 bytes.",
         [&] { return get(receiver, "_.profile") == get(sender, ".profile") && !fs::exists(receiver / "_.pro"); }},
        {"no long name from a part 1 of another file",
         [&] {
             make(sender, "LongName.Bin", 12000);
             received("longname.p02");
             decodeAtReceiver({"longname", "-sysop"}, 11);
             // The short name and the size are the same as those of the first file. Only the time,
             // an hour later, shows that this part 1 belongs to another, so its long name must not
             // reach the index.
             put(sender, "LONGNAME.BINARY", randomBytes(12000, 53));
             struct timespec later[2] = {{vectorTime + 3600, 0}, {vectorTime + 3600, 0}};
             ::utimensat(AT_FDCWD, (sender / "LONGNAME.BINARY").c_str(), later, 0);
             ASSERT_EQ(runIn(sender, {"LONGNAME.BINARY", "-r", "1"}).exitCode, 0);
             carry(sender, receiver, "longname.p01");
         },
         receiver, {"longname"}, 18, "'longname.p01' differ!",
         [&] { return get(receiver, "longname.7ix").find("BINARY") == std::string::npos; }},
        {"a correction for an original with a control byte in its name",
         [&] {
             // The literal is split because the c after it would otherwise be read as a further
             // digit of the escape. The part files have an underscore in place of the control
             // byte.
             make(sender, "ctl\x01" "char.bin", 12000);
             received("ctl_char.p01", {2});
             received("ctl_char.p02");
             decodeAtReceiver({"ctl_char"}, 11);
             carry(receiver, sender, "ctl_char.err");
         },
         sender, {"ctl_char.err"}, 0, "Compiled correction file 'ctl_char.cor'.",
         [&] { return fs::exists(sender / "ctl_char.cor"); }},
        {"-r names the part it wrote", [&] { put(sender, "my-packet.bin", randomBytes(40000, 54)); }, sender,
         {"my-packet.bin", "-s", "20", "-r", "5"}, 0, "Encoded 'my-packe.p05'.\r\n",
         [&] {
             // Compares the whole directory, so a further part written beside part 5 would fail
             // the case as well.
             std::set<std::string> names;
             for (const auto& entry : fs::directory_iterator(sender)) names.insert(entry.path().filename());
             return names == std::set<std::string>{"my-packet.bin", "my-packe.p05"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directories are emptied, since the cases share names and a metafile left behind
        // would change what the next run does.
        for (const fs::path& directory : {sender, receiver}) {
            fs::remove_all(directory);
            fs::create_directories(directory);
        }
        // Has to come after the emptying and before the run. A fatal failure in it is recorded,
        // but the case is still run.
        c.prepare();
        ProgramRun result = runIn(c.where, c.words);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.printed;
        EXPECT_NE(result.printed.find(c.message), std::string::npos) << result.printed;
        EXPECT_TRUE(c.holds());
    }
}

}  // namespace
}  // namespace kwikup::testing
