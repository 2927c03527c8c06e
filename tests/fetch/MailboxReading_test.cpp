/*
 * Checks the two steps that decide what is fetched: reading the mailbox's message list into rows,
 * and choosing from such rows. The choice rests on number, status and addressee, so a misread
 * column would fetch the wrong messages or miss some.
 */
#include "fetch/MailboxReading.h"

#include <gtest/gtest.h>

#include <string>

namespace kwikup {
namespace {

TEST(MessageList, RowsGiveTheStatusAndSizeThatFetchingGoesBy) {
    const std::vector<std::string> answer = {
        "",
        "Msg#   TSLD  Size To    @Route  From   Date/Time Subject  [LC-choice: *]",
        "137    PNL   5929 DL2XYZ        DL1ABC 0102/0913 tool.zip 1/3   <KWIKUP",
        "138    PY     113 DL2XYZ @DB0TST.#TST.DEU.EU DL1ABC 0102/0914 Re: read",
        "139    B$    2000 ALL    @EU    DL3OTH 0102/0915 news",
        "You have -4 new (unread) message(s)",
    };
    // The empty line, the heading and the closing count are no messages, so six lines give three
    // rows.
    const auto rows = readMessageList(f6fbbMailbox(), answer);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 137u);
    EXPECT_EQ(rows[0].status, "PNL");
    EXPECT_EQ(rows[0].size, 5929u);
    EXPECT_EQ(rows[0].to, "DL2XYZ");
    EXPECT_EQ(rows[0].from, "DL1ABC");
    EXPECT_EQ(rows[0].subject, "tool.zip 1/3   <KWIKUP");
    EXPECT_TRUE(rows[0].isPrivate() && rows[0].isUnread());
    // This row has a route between addressee and sender, which must not be taken for the sender.
    EXPECT_EQ(rows[1].from, "DL1ABC");
    EXPECT_FALSE(rows[1].isUnread());
    EXPECT_FALSE(rows[2].isPrivate());
}

TEST(MessageList, FetchesOnlyUnreadPrivateMessagesToTheStationOnce) {
    auto row = [](long long number, std::string status, std::string to) {
        ListedMessage message;
        message.number = number;
        message.status = std::move(status);
        message.to = std::move(to);
        return message;
    };
    // 140 stays although its addressee is in lower case with a suffix. 138 is read, 139 is a
    // bulletin, DL2XY is another call, and 137 is listed twice, which leaves 137 and 140 in rising
    // order.
    const std::vector<ListedMessage> list = {row(140, "PN", "dl2xyz-1"), row(137, "PN", "DL2XYZ"),
                                             row(138, "PY", "DL2XYZ"),   row(139, "B$", "DL2XYZ"),
                                             row(141, "PN", "DL2XY"),    row(137, "PN", "DL2XYZ")};
    std::vector<long long> numbers;
    for (const ListedMessage& message : messagesToFetch(list, "DL2XYZ")) numbers.push_back(message.number);
    EXPECT_EQ(numbers, (std::vector<long long>{137, 140}));
}

}  // namespace
}  // namespace kwikup
