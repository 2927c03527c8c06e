/*
 * Checks how a mailed request for missing lines of an uploaded file is read and judged.
 * readReportRequest turns the text of a mail into a ReportRequest, or into nothing when the report
 * is damaged or absent. checkReportRequest looks for the upload it belongs to in the station's
 * record and gives a ReportVerdict: the upload and the parts concerned, or a refusal in words.
 * correctionSummary tells the request and those parts in a short phrase.
 */
#include "record/ReportCheck.h"

#include "Reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwikup {
namespace {

RecordEntry uploadOf(std::string file, std::string size, std::string time, std::string lines = "84") {
    RecordEntry entry{"2027-01-02T09:31:05Z", "upload", {}};
    entry.setField("file", std::move(file));
    entry.setField("path", "/home/op/station/tool.zip");
    entry.setField("size", std::move(size));
    entry.setField("time", std::move(time));
    entry.setField("lines", std::move(lines));
    return entry;
}

ReportRequest requestFor(std::string file, std::optional<std::uint32_t> size, std::optional<std::uint32_t> time,
                         std::vector<std::uint32_t> missing, unsigned linesPerPart = 84) {
    return {std::move(file), size, time, linesPerPart, std::move(missing)};
}

TEST(ReportCheck, OnlyAReportForAnUploadOfTheRecordWithItsSizeAndTimeIsAnswered) {
    // The same name was sent twice with different content, so the name alone does not settle which
    // upload is meant. NOTES.TXT is in the record too, but as delivered and not as an upload, so a
    // report for it is refused.
    const std::vector<RecordEntry> record = {
        uploadOf("TOOL.ZIP", "15000", "5C216000"),
        uploadOf("TOOL.ZIP", "16000", "5C216100"),
        {"2027-01-02T09:32:00Z", "delivered", {{"file", "NOTES.TXT"}}},
    };
    struct Case {
        ReportRequest request;
        std::string refusal;
        std::string sizeAnswered;
    };
    const std::vector<Case> cases = {
        {requestFor("TOOL.ZIP", 15000, 0x5C216000, {85, 86, 200}), "", "15000"},
        {requestFor("TOOL.ZIP", 16000, 0x5C216100, {0}), "", "16000"},
        {requestFor("NOTES.TXT", 15000, 0x5C216000, {1}),
         "the report asks for lines of NOTES.TXT, which this station has not sent", ""},
        {requestFor("TOOL.ZIP", std::nullopt, std::nullopt, {1}),
         "the report for TOOL.ZIP lacks the size and time of the upload", ""},
        {requestFor("TOOL.ZIP", 15000, std::nullopt, {1}),
         "the report for TOOL.ZIP lacks the time of the upload", ""},
        {requestFor("TOOL.ZIP", 15000, 0x5C216100, {1}),
         "the report asks for TOOL.ZIP of another size, time or part than sent", ""},
        {requestFor("TOOL.ZIP", 16000, 0x5C216000, {1}), "of another size, time or part than sent", ""},
        {requestFor("TOOL.ZIP", 15000, 0x5C216000, {1}, 100), "of another size, time or part than sent", ""},
        {requestFor("TOOL.ZIP", 15000, 0x5C216000, {}), "the report for TOOL.ZIP asks for no lines", ""},
        // 15000 bytes are 242 code lines.
        {requestFor("TOOL.ZIP", 15000, 0x5C216000, {241}), "", "15000"},
        {requestFor("TOOL.ZIP", 15000, 0x5C216000, {242}), "the report asks for lines that TOOL.ZIP does not have",
         ""},
        {requestFor("tool.zip", 15000, 0x5C216000, {1}), "which this station has not sent", ""},
    };
    for (const Case& c : cases) {
        const ReportVerdict verdict = checkReportRequest(c.request, record);
        // An empty refusal marks a request that must be answered. Otherwise the text need only be
        // contained in the verdict's, so some cases give just the part that matters.
        if (c.refusal.empty()) {
            ASSERT_TRUE(verdict.upload) << verdict.refusal;
            EXPECT_EQ(verdict.upload->field("size"), c.sizeAnswered);
        } else {
            EXPECT_FALSE(verdict.upload) << c.refusal;
            EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
        }
    }
    EXPECT_FALSE(checkReportRequest(requestFor("TOOL.ZIP", 15000, 0x5C216000, {1}), {}).upload);
}

TEST(ReportCheck, TheAnswerIsToldInWords) {
    const std::vector<RecordEntry> record = {uploadOf("TOOL.ZIP", "30000", "5C216000")};
    ReportRequest request = requestFor("TOOL.ZIP", 30000, 0x5C216000, {84, 85, 86, 252, 253});
    ReportVerdict verdict = checkReportRequest(request, record);
    EXPECT_EQ(verdict.parts, (std::vector<unsigned>{2, 4}));
    EXPECT_EQ(correctionSummary(request, verdict.parts), "5 lines of parts 2 and 4");
    request.missing = {3};
    EXPECT_EQ(correctionSummary(request, checkReportRequest(request, record).parts), "1 line of part 1");
    request.missing = {3, 90, 200};
    EXPECT_EQ(correctionSummary(request, checkReportRequest(request, record).parts), "3 lines of parts 1, 2 and 3");
}

TEST(ReportCheck, AReportIsReadFromAMailAndADamagedOneIsNot) {
    sevenplus::DamageRecord damage;
    damage.headerName = "TOOL.ZIP";
    damage.size = 15000;
    damage.linesPerPart = 84;
    damage.timestamp = 0x5C216000;
    damage.missing = {85, 86};
    const std::string text = "From: DB0XYZ\n" + sevenplus::errorReportText(damage);
    const std::optional<ReportRequest> request = readReportRequest(text);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->file, "TOOL.ZIP");
    EXPECT_EQ(request->size, 15000u);
    EXPECT_EQ(request->time, 0x5C216000u);
    EXPECT_EQ(request->linesPerPart, 84u);
    EXPECT_EQ(request->missing, damage.missing);

    std::string damaged = text;
    damaged.replace(damaged.find("001 002"), 7, "001 003");
    EXPECT_FALSE(readReportRequest(damaged));
    EXPECT_FALSE(readReportRequest("no report here\n"));
    // A report without size and time can still be read, and the two stay empty instead of getting
    // a made-up value. It is checkReportRequest that refuses such a request, as the cases above
    // show.
    const std::optional<ReportRequest> forged =
        readReportRequest(" go_text. TOOL.ERR\n7PLUS error report: NOTES.TXT 002\n01\n000 FFF\n00\n stop_text.\n");
    ASSERT_TRUE(forged);
    EXPECT_FALSE(forged->size);
    EXPECT_FALSE(forged->time);
}

// The same form, capital digits without a prefix, stands in the time field of the record's
// uploads.
TEST(ReportCheck, TheTimeIsWrittenAsTheReportsWriteIt) { EXPECT_EQ(hexTime(0x5c216000), "5C216000"); }

}  // namespace
}  // namespace kwikup
