/*
 * Checks how queueMessage turns a plain message into a file in the outbox and an entry in the
 * upload record. The record vector is handed from call to call and can be read anew from disk, and
 * the second attempt relies on that to recognise a message already queued. A refused message must
 * leave neither an entry nor a file.
 */
#include "delivery/DeliveryQueue.h"

#include "record/RecordFile.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

TEST(QueueMessage, QueuesAPlainMessageOnceAndNamesWhatItCarries) {
    testing::StationDirectory station;
    std::vector<RecordEntry> record;
    const PlainMessage message{"SP DL1ABC", "tool.err", {" go_text. TOOL.ERR", "02", " stop_text."}, "tool.err"};
    bool queued = false;
    ASSERT_EQ(queueMessage(record, message, 0, queued), std::nullopt);
    EXPECT_TRUE(queued);
    EXPECT_EQ(station.read("outbox/1.in"), "SP DL1ABC\r\ntool.err\r\n go_text. TOOL.ERR\r\n02\r\n stop_text.\r\n/EX\r\n");
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].field("report"), "tool.err");
    EXPECT_EQ(record[0].field("to"), "SP DL1ABC");
    const std::vector<QueuedUpload> uploads = queuedUploads(record);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(readQueuedUpload(uploads[0]), station.read("outbox/1.in"));

    // The same again, from the record as read anew: not queued twice.
    std::vector<RecordEntry> again;
    // Reading into a fresh vector shows that the entry on disk alone is enough to recognise the
    // message.
    ASSERT_TRUE(readUploadRecord(std::string(uploadRecordName), again));
    ASSERT_EQ(queueMessage(again, message, 0, queued), std::nullopt);
    EXPECT_FALSE(queued);
    EXPECT_FALSE(station.exists("outbox/2.in"));
}

TEST(QueueMessage, RefusesALineTheMailboxWouldObey) {
    testing::StationDirectory station;
    std::vector<RecordEntry> record;
    // Starting from true shows that a refusal sets the flag to false itself.
    bool queued = true;
    for (const std::vector<std::string>& text : std::vector<std::vector<std::string>>{
             {"fine", "/ex"}, {"/AB now"}, {"a\x1a"}, {"two\r\nlines"}}) {
        EXPECT_NE(queueMessage(record, {"SP DL1ABC", "t", text, ""}, 0, queued), std::nullopt) << text.back();
        EXPECT_FALSE(queued);
    }
    // A line break inside the command is refused as well, since it would split one line of the
    // upload into two.
    EXPECT_NE(queueMessage(record, {"SP DL1ABC\r\nKM", "t", {"x"}, ""}, 0, queued), std::nullopt);
    EXPECT_TRUE(record.empty());
    EXPECT_FALSE(station.exists("outbox"));
}

}  // namespace
}  // namespace kwikup
