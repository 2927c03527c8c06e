/*
 * Checks the text form of upload entries and the file that holds them. Entries from uploadOf are
 * formatted to a line and parsed back, a text with damaged lines is parsed whole, and the file
 * tests append entries and read them again. Those tests name the file relative to the working
 * directory, so each makes its StationDirectory first to work in a temporary one.
 */
#include "record/RecordFile.h"
#include "record/UploadRecord.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwikup {
namespace {

RecordEntry uploadOf(std::string file, std::string destination) {
    RecordEntry entry{"2027-01-02T09:31:05Z", "upload", {}};
    entry.setField("file", std::move(file));
    entry.setField("to", std::move(destination));
    return entry;
}

TEST(UploadRecord, AnEntryReadsBackWhateverItsValuesHold) {
    RecordEntry entry = uploadOf("TOOL.ZIP", "SB ALL@EU");
    entry.setField("path", "/home/op/a\tb%c\r\nd\x7f\x01\xe9");
    const std::string line = formatRecordEntry(entry);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // Tabs part the fields and line ends part the entries, so inside a value they become % and two
    // hex digits. The % itself becomes %25, or it would be taken for an escape on reading. Spaces
    // and byte E9 stay as they are.
    EXPECT_EQ(line, "2027-01-02T09:31:05Z\tupload\tfile=TOOL.ZIP\tto=SB ALL@EU\tpath=/home/op/a%09b%25c%0D%0Ad%7F%01\xe9");
    const auto back = parseRecordEntry(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->when, entry.when);
    EXPECT_EQ(back->event, "upload");
    EXPECT_EQ(back->fields, entry.fields);
    EXPECT_EQ(back->field("to"), "SB ALL@EU");
    EXPECT_FALSE(back->field("size"));
}

TEST(UploadRecord, LinesOutOfShapeAndACutLastLineArePassedOver) {
    const std::string text =
        "2027-01-02T09:31:05Z\tupload\tfile=A.ZIP\n"
        "written by hand\n"
        "2027-01-02T09:31:06Z\tupload\tfile=B%ZZ.ZIP\n"
        "2027-01-02T09:31:07Z\tupload\tnofield\n"
        "2027-01-02T09:31:08Z\tupload\tfile=C.ZIP\r\n"
        "2027-01-02T09:31:09Z\tupload\tfile=D.Z";
    // Of six lines two remain. The others lack tabs, have a % without hex digits, a field without
    // =, or no line end. The CR before the line end of C.ZIP does not become part of its value.
    const std::vector<RecordEntry> entries = parseUploadRecord(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].field("file"), "A.ZIP");
    EXPECT_EQ(entries[1].field("file"), "C.ZIP");
}

TEST(UploadRecord, MomentsAreUtc) {
    EXPECT_EQ(formatRecordMoment(0), "1970-01-01T00:00:00Z");
    // 20820 days of 86400 seconds make 1798848000; the other 34265 seconds are 09:31:05.
    EXPECT_EQ(formatRecordMoment(1798882265), "2027-01-02T09:31:05Z");
}

TEST(RecordFile, AppendsAfterACutEntryOnALineOfItsOwn) {
    testing::StationDirectory station;
    std::vector<RecordEntry> entries;
    // A file that does not exist yet reads as an empty record, not as a failure.
    ASSERT_TRUE(readUploadRecord("uploads.rec", entries));
    EXPECT_TRUE(entries.empty());

    ASSERT_TRUE(appendRecordEntry("uploads.rec", uploadOf("A.ZIP", "SP X")));
    // Leaves a last line without its line end, as a write broken off halfway would.
    station.write("uploads.rec", *station.read("uploads.rec") + "2027-01-02T09:31:06Z\tupl");
    ASSERT_TRUE(appendRecordEntry("uploads.rec", uploadOf("B.ZIP", "SP Y")));
    ASSERT_TRUE(appendRecordEntry("uploads.rec", uploadOf("C.ZIP", "SP Z")));
    // An entry after a whole one follows it on the next line, with no empty line between.
    EXPECT_EQ(station.read("uploads.rec")->find("\n\n"), std::string::npos);
    ASSERT_TRUE(readUploadRecord("uploads.rec", entries));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].field("file"), "A.ZIP");
    // Once the next append has ended the cut line, it reads as an entry of its own, with the event
    // as far as it was written.
    EXPECT_EQ(entries[1].event, "upl");
    EXPECT_EQ(entries[2].field("file"), "B.ZIP");
}

TEST(RecordFile, AnythingButARegularFileIsRefused) {
    testing::StationDirectory station;
    std::filesystem::create_directory("uploads.rec");
    std::vector<RecordEntry> entries;
    EXPECT_FALSE(readUploadRecord("uploads.rec", entries));
    EXPECT_FALSE(appendRecordEntry("uploads.rec", uploadOf("A.ZIP", "SP X")));
    std::filesystem::remove("uploads.rec");
    std::filesystem::create_symlink("elsewhere", "uploads.rec");
    EXPECT_FALSE(appendRecordEntry("uploads.rec", uploadOf("A.ZIP", "SP X")));
    // The link points to nothing, so an open that followed it would have created this file.
    EXPECT_FALSE(std::filesystem::exists("elsewhere"));
}

}  // namespace
}  // namespace kwikup
