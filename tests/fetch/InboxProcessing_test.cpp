/*
 * Runs received messages through the inbox with the real 7plus program: parts, error reports,
 * corrections, plain text and hostile input. SenderFiles plays the other station and makes the
 * parts and the correction. The fixture saves a text as a message, hands its file name to
 * processInbox and returns the verdict for that one message. The tests call it several times on
 * the same inbox, so later verdicts depend on the files that earlier calls left there.
 */
#include "fetch/InboxFiles.h"
#include "fetch/InboxProcessing.h"
#include "platform/processes/ChildProcess.h"
#include "record/ReportCheck.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kwikup {
namespace {

using Kind = ReceivedFileVerdict::Kind;

// A file that can't be opened gives an empty string, not an error.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sender's side, in a directory of its own: TOOL.ZIP in three parts, made by our 7plus.
class SenderFiles {
public:
    SenderFiles() : directory(std::filesystem::current_path() / "sender") {
        std::filesystem::create_directory(directory);
        // The fixed seed gives the same 12000 bytes in each run, so a failure can be repeated.
        std::mt19937 random(31);
        std::string bytes(12000, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        original = bytes;
        std::ofstream(directory / "TOOL.ZIP", std::ios::binary) << bytes;
        run({"TOOL.ZIP", "-sp", "3"});
    }

    void run(std::vector<std::string> arguments) const {
        ChildProgram program{SEVENPLUS_PROGRAM, std::move(arguments)};
        program.workingDirectory = directory.string();
        // One descriptor serves both streams of the child and must stay open until runChildProgram
        // returns.
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        program.standardOutput = devNull;
        program.standardError = devNull;
        runChildProgram(program);
        ::close(devNull);
    }
    // The number is put after a fixed "p0", so it has to be a single digit, 1 to 9.
    std::string part(int number) const { return fileText((directory / ("tool.p0" + std::to_string(number))).string()); }
    std::string file(const std::string& name) const { return fileText((directory / name).string()); }

    std::filesystem::path directory;
    std::string original;
};

// A part with code lines `first` to `first + count - 1` (counted from the header line) lost.
std::string withoutLines(const std::string& part, int first, int count) {
    std::string result;
    std::istringstream lines(part);
    std::string line;
    for (int number = 0; std::getline(lines, line); ++number) {
        if (number < first || number >= first + count) result += line + "\n";
    }
    return result;
}

class InboxProcessingTest : public ::testing::Test {
protected:
    // The text has to be on disk before processing, because processInbox gets a file name and not
    // the text. That name is a numbered one when the message number is already held.
    FetchedMessage fetch(std::uint64_t number, const std::string& text) {
        return {number, saveInboxMessage(inbox, number, text), "DL1ABC", "tool.zip"};
    }
    // One message goes in, so front() is its verdict.
    MessageVerdict process(const FetchedMessage& message) { return processInbox({inbox, SEVENPLUS_PROGRAM}, {message}).front(); }

    // The order of these members matters: the inbox and the sender's directory are both placed
    // under the current path, which has to be the station's own directory by then.
    testing::StationDirectory station;
    std::string inbox = makeInbox(std::filesystem::current_path().string());
    SenderFiles sender;
};

TEST_F(InboxProcessingTest, ThePartsDecodeAsTheyComeAndALostLineIsMendedByTheCorrection) {
    const std::string mailHeader = "Hello from DL1ABC\r\n\r\n";
    // Words before and after the part must not disturb finding it, as people write around the
    // files they send.
    MessageVerdict first = process(fetch(137, mailHeader + sender.part(1) + "73 de DL1ABC\r\n"));
    ASSERT_EQ(first.files.size(), 1u);
    EXPECT_EQ(first.files[0].kind, Kind::waitingForParts);
    EXPECT_EQ(first.files[0].name, "tool.p01");

    // Dropping four lines here is what makes the verdict on part 3 report four missing lines.
    MessageVerdict second = process(fetch(138, mailHeader + withoutLines(sender.part(2), 10, 4)));
    MessageVerdict third = process(fetch(139, sender.part(3)));
    EXPECT_EQ(second.files.at(0).kind, Kind::waitingForParts);
    // Only the last part completes the set, so the result of decoding is told in the verdict on
    // the third message, under the name of the original file.
    ASSERT_EQ(third.files.size(), 1u);
    EXPECT_EQ(third.files[0].kind, Kind::incomplete);
    EXPECT_EQ(third.files[0].name, "TOOL.ZIP");
    EXPECT_EQ(third.files[0].linesMissing, 4u);
    EXPECT_EQ(third.files[0].reportMade, "tool.err");
    ASSERT_TRUE(station.exists("inbox/tool.err"));

    // A later read brings part 2 again: the part held stays, and the lines come by correction.
    const std::string heldPart = *station.read("inbox/tool.p02");
    // Message 138 is saved a second time and becomes 138-2.msg. Its intact part 2 does not replace
    // the damaged one, so the file stays incomplete until a correction comes.
    MessageVerdict again = process(fetch(138, sender.part(2)));
    ASSERT_EQ(again.files.size(), 1u);
    EXPECT_EQ(again.files[0].kind, Kind::partHeld);
    EXPECT_EQ(again.message.fileName, "138-2.msg");
    EXPECT_EQ(station.read("inbox/tool.p02"), heldPart);

    // The sender answers the report; the correction completes the file.
    std::filesystem::copy_file(station.path() / "inbox/tool.err", sender.directory / "tool.err");
    // 7plus finds TOOL.ZIP beside the report and writes the lines asked for into tool.cor.
    sender.run({"tool.err"});
    MessageVerdict correction = process(fetch(140, "The lines you asked for\r\n" + sender.file("tool.cor")));
    ASSERT_EQ(correction.files.size(), 1u);
    EXPECT_EQ(correction.files[0].kind, Kind::correctionApplied);
    EXPECT_EQ(correction.files[0].name, "TOOL.ZIP");
    EXPECT_EQ(correction.files[0].size, 12000u);
    EXPECT_EQ(station.read("inbox/TOOL.ZIP"), sender.original);

    // At the sender, the report is its own to answer only for the upload its record holds.
    ReceivedFileVerdict report;
    report.kind = Kind::errorReport;
    report.name = "tool.err";
    // This verdict is built by hand, and its report is the one the receiver made above, read from
    // the same inbox.
    std::vector<MessageVerdict> atSender = {{{7, "", "DL2XYZ", "ERR"}, {report}}};
    // With an empty record the report can't be claimed as the station's own, but the file it is
    // for is still read from it.
    checkReceivedReports(atSender, inbox, {});
    EXPECT_FALSE(atSender[0].files[0].ownUpload);
    EXPECT_EQ(atSender[0].files[0].reportFor, "TOOL.ZIP");
    const std::optional<ReportRequest> request = readReportRequest(*station.read("inbox/tool.err"));
    ASSERT_TRUE(request);
    // The entry agrees with the report in name, size, time and lines per part. Time and lines are
    // taken from the report itself, as 7plus chose them when it made the parts.
    RecordEntry upload{"2027-01-02T09:31:05Z", "upload", {}};
    upload.setField("file", "TOOL.ZIP");
    upload.setField("size", "12000");
    upload.setField("time", hexTime(*request->time));
    upload.setField("lines", std::to_string(request->linesPerPart));
    checkReceivedReports(atSender, inbox, {upload});
    EXPECT_TRUE(atSender[0].files[0].ownUpload);
    const std::vector<std::string> described = describeVerdicts(atSender);
    // One line is for the message and one for its single file, hence two.
    ASSERT_EQ(described.size(), 2u);
    EXPECT_EQ(described[1], "  tool.err: error report for TOOL.ZIP, which this station sent (4 lines of part 2)");
}

TEST_F(InboxProcessingTest, ReportsPlainTextAndFilesOfAWholeUpload) {
    // The second line begins like a start mark, yet it must not be taken for a file.
    MessageVerdict plain = process(fetch(141, "Just words, no files.\r\n go_nothing\r\n"));
    EXPECT_TRUE(plain.isPlainText());

    MessageVerdict whole = process(fetch(142, sender.part(1) + sender.part(2) + sender.part(3)));
    // Three parts that decode at once give one verdict for the whole file, not one for each part.
    ASSERT_EQ(whole.files.size(), 1u);
    EXPECT_EQ(whole.files[0].kind, Kind::decodedWhole);
    EXPECT_EQ(whole.files[0].size, 12000u);
    EXPECT_EQ(station.read("inbox/TOOL.ZIP"), sender.original);

    // The same upload again: the parts are held, the decoded file is never replaced.
    MessageVerdict twice = process(fetch(143, sender.part(1) + sender.part(2) + sender.part(3)));
    ASSERT_EQ(twice.files.size(), 3u);
    for (const ReceivedFileVerdict& file : twice.files) EXPECT_EQ(file.kind, Kind::partHeld);

    const std::string report = " go_text. TOOL.ERR\r\n7PLUS error report: TOOL.ZIP 041 12000\r\n01\r\n005 FFF\r\n"
                               "[0]\r\n00\r\nCRC 0000\r\n stop_text.\r\n";
    // Two blocks of the same name in one message must both be kept, so one gets a numbered name.
    // The test expects tool.e01 to be listed ahead of tool.err.
    MessageVerdict reports = process(fetch(144, report + report));
    ASSERT_EQ(reports.files.size(), 2u);
    EXPECT_EQ(reports.files[0].kind, Kind::errorReport);
    EXPECT_EQ(reports.files[0].name, "tool.e01");
    EXPECT_EQ(reports.files[1].name, "tool.err");
}

TEST_F(InboxProcessingTest, HostileNamesAndFloodsStayHarmless) {
    // Names that would land elsewhere, run, or stand for the station's own files.
    const std::string mail = " go_info. ../../escape.inf\r\nx\r\n stop_info.\r\n"
                             " go_info. format.def\r\nx\r\n stop_info.\r\n"
                             " go_info. 7plus\r\nx\r\n stop_info.\r\n";
    MessageVerdict named = process(fetch(145, mail));
    EXPECT_FALSE(std::filesystem::exists(station.path() / "escape.inf"));
    EXPECT_FALSE(std::filesystem::exists(station.path() / "inbox/format.def"));
    // No file in the inbox may carry the owner's execute bit, whatever name the mail gave it.
    for (const auto& entry : std::filesystem::directory_iterator(station.path() / "inbox")) {
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::owner_exec, std::filesystem::perms::none)
            << entry.path();
    }
    ASSERT_EQ(named.files.size(), 3u);
    EXPECT_EQ(named.files[0].kind, Kind::notDecoded);
    EXPECT_NE(named.files[0].said.find("7plus"), std::string::npos) << named.files[0].said;
    // The others come under harmless names, in the inbox.
    EXPECT_EQ(named.files[1].kind, Kind::otherFile);
    // format.def is defused by an underscore in front and another in place of the dot, which gives
    // _format_def.
    EXPECT_EQ(named.files[2].name, "_format_def");

    std::string flood;
    // 400 files in one message are too many: the message is turned down as a whole with one
    // verdict, and not even the first file, f0.inf, is left in the inbox.
    for (int block = 0; block < 400; ++block)
        flood += " go_info. f" + std::to_string(block) + ".inf\r\nx\r\n stop_info.\r\n";
    MessageVerdict flooded = process(fetch(146, flood));
    ASSERT_EQ(flooded.files.size(), 1u);
    EXPECT_EQ(flooded.files[0].kind, Kind::notDecoded);
    EXPECT_FALSE(station.exists("inbox/f0.inf"));
}

}  // namespace
}  // namespace kwikup
