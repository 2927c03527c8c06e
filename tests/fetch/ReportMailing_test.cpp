/*
 * Checks which error reports still have to go back to a sender, and the mail made of each.
 * Verdicts are turned into record entries by downloadEntries, and reportsDue reads what is due
 * from those entries alone, so their order in the record decides. reportMail then builds command,
 * title and text, or gives nothing when the sender or the report is unfit.
 */
#include "fetch/ReportMailing.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

MessageVerdict messageFrom(const std::string& from, std::uint64_t number, ReceivedFileVerdict file) {
    MessageVerdict message;
    message.message.from = from;
    message.message.number = number;
    message.files.push_back(std::move(file));
    return message;
}

ReceivedFileVerdict incomplete(const std::string& name, const std::string& report) {
    ReceivedFileVerdict file;
    file.kind = ReceivedFileVerdict::Kind::incomplete;
    file.name = name;
    file.reportMade = report;
    file.linesMissing = 4;
    return file;
}

ReceivedFileVerdict whole(const std::string& name) {
    ReceivedFileVerdict file;
    file.kind = ReceivedFileVerdict::Kind::correctionApplied;
    file.name = name;
    return file;
}

// The tests go through the real entries and don't build them by hand, so writer and reader of the
// record are checked against each other. The time is the same for all of them.
std::vector<RecordEntry> entriesOf(const std::vector<MessageVerdict>& verdicts) {
    return downloadEntries(verdicts, "2027-01-02T10:00:00Z");
}

TEST(ReportsDue, AnIncompleteDownloadIsDueUntilItIsWholeAndAgainWhenItBreaksAnew) {
    std::vector<RecordEntry> record = entriesOf({messageFrom("DL1ABC", 139, incomplete("TOOL.ZIP", "tool.err")),
                                                 messageFrom("DL3QRS", 140, incomplete("NOTES.TXT", "notes.err"))});
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0].event, "incomplete");
    EXPECT_EQ(record[0].field("number"), "139");
    std::vector<ReportDue> due = reportsDue(record);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].file, "TOOL.ZIP");
    EXPECT_EQ(due[0].report, "tool.err");
    EXPECT_EQ(due[0].from, "DL1ABC");

    // A later entry that the file is whole cancels the earlier incomplete one. Only TOOL.ZIP is
    // settled by it, so NOTES.TXT stays due.
    for (RecordEntry& entry : entriesOf({messageFrom("DL1ABC", 141, whole("TOOL.ZIP"))})) record.push_back(entry);
    due = reportsDue(record);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].file, "NOTES.TXT");

    // Other entries of the record (uploads, fetching) are none of these.
    record.push_back({"2027-01-02T10:05:00Z", "upload", {{"file", "TOOL.ZIP"}}});
    for (RecordEntry& entry : entriesOf({messageFrom("DL1ABC", 150, incomplete("TOOL.ZIP", "tool.err"))}))
        record.push_back(entry);
    // TOOL.ZIP broke again after it was whole, so it is due once more beside NOTES.TXT.
    EXPECT_EQ(reportsDue(record).size(), 2u);
}

TEST(ReportMail, IsAddressedToTheSenderTitledWithTheReportAndCarriesItsLines) {
    std::string problem;
    // The sender dl1abc-7 is addressed as DL1ABC: in upper case and without the suffix. The text
    // is split at its line ends, which are not kept.
    const std::optional<ReportMail> mail =
        reportMail({"TOOL.ZIP", "tool.err", "dl1abc-7"}, " go_text. TOOL.ERR\r\n02\r\nCRC A555\r\n stop_text.\r\n", problem);
    ASSERT_TRUE(mail) << problem;
    EXPECT_EQ(mail->command, "SP DL1ABC");
    EXPECT_EQ(mail->title, "tool.err");
    EXPECT_EQ(mail->text, (std::vector<std::string>{" go_text. TOOL.ERR", "02", "CRC A555", " stop_text."}));
}

TEST(ReportMail, NamesNoSenderThatIsNoCallSignAndNoTitleUnfitForOne) {
    struct Case {
        const char* from;
        bool mailed;
    };
    // The sender's name comes from the mail and goes into a mailbox command, so it must have the
    // form of a call sign. A line break in it would start a second command, and an @ would add a
    // route.
    for (const Case& c : {Case{"DL1ABC", true}, Case{"G4XYZ", true}, Case{"ALL", false}, Case{"DL1ABC@DB0TST", false},
                          Case{"DL1ABC\r\nKM", false}, Case{"12345", false}, Case{"", false},
                          Case{"DL1ABCDEFG", false}}) {
        std::string problem;
        EXPECT_EQ(reportMail({"TOOL.ZIP", "tool.err", c.from}, "report\r\n", problem).has_value(), c.mailed) << c.from;
    }
    std::string problem;
    const std::optional<ReportMail> mail = reportMail({"X", "a\x1b[2Jb.err", "DL1ABC"}, "report\r\n", problem);
    ASSERT_TRUE(mail);
    // The escape byte makes the report's name unfit as a title. The mail still goes, under a fixed
    // title.
    EXPECT_EQ(mail->title, "7plus error report");
    // One byte over the limit is enough to refuse the mail.
    EXPECT_FALSE(reportMail({"X", "x.err", "DL1ABC"}, std::string(largestReportMailed + 1, 'x'), problem));
}

}  // namespace
}  // namespace kwikup
