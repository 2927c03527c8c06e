#include "fetch/MailboxReading.h"

#include <gtest/gtest.h>

#include <string>

namespace kwikup {
namespace {

// F6FBB's answer to "R 137", as it reads a message out, up to its next prompt.
const std::string header =
    "From    : DL1ABC\r\n"
    "To      : DL2XYZ\r\n"
    "Type/Status : PN\r\n"
    "Date/Time   : 02-Jan 09:31\r\n"
    "Bid     : 137_DB0TST\r\n"
    "Message #   : 137\r\n"
    "Subject : tool.zip 2/3   <KWIKUP\r\n";
const std::string trailer = "--- End of message#: 137 from DL1ABC to DL2XYZ ---";
const std::string prompt = "\r\n(12) DB0TST BBS (H for help) >\r\n";

TEST(ReadMessage, SplitsHeaderTextAndTrailerKeepingTheTextsLineEnds) {
    struct Case {
        const char* what;
        std::string beforeText;
        std::string text;
    };
    const Case cases[] = {
        {"unread", header + "\r\n", " go_7+. 002 of 003 TOOL.ZIP\r\nline\r\n"},
        {"read before", header + "This message has been read by DL2XYZ\r\n\r\n", "line\r\n\r\nlast\r\n"},
        {"lone CR and 8-bit bytes", header + "\r\n", "a\rb\xb0\xb1\xff\r\n"},
        {"empty", header + "\r\n", ""},
        // A text that quotes a reading: the mailbox's own end line is its last.
        {"quoting a reading", header + "\r\n", "Subject : x\r\n--- End of message#: 5 from A to B ---\r\nmore\r\n"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const auto message = splitReadMessage(each.beforeText + each.text + trailer + prompt);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->header, each.beforeText);
        EXPECT_EQ(message->text, each.text);
        EXPECT_EQ(message->trailer, trailer);
    }
}

TEST(ReadMessage, AnAnswerThatIsNoWholeReadingIsNone) {
    EXPECT_FALSE(splitReadMessage(header + "\r\nline cut off\r\n"));
    EXPECT_FALSE(splitReadMessage("*** Error : Message #99999 does not exist.\r\n" + prompt));
    // An end line before the header block ends is none of the message's.
    EXPECT_FALSE(splitReadMessage(trailer + "\r\n" + header + "\r\ntext\r\n"));
}

TEST(MessageList, ReadsRowsAndPassesOverTheRest) {
    const std::string answer =
        "Msg#   TSLD  Size To    @Route  From   Date/Time Subject\r\n"
        "137    PN    5929 DL2XYZ        DL1ABC 0102 0913 tool.zip 1/3   <KWIKUP\r\n"
        "138    PY     113 DL2XYZ @DB0TST.#TST.DEU.EU DL1ABC 0102 0914 Re:  two  blanks\r\n"
        "139    B$    2000 ALL    @EU    DL3OTH 0102 0915 news\r\n"
        "You have -4 new (unread) message(s)\r\n"
        "140    PN    x DL2XYZ DL1ABC 0102 0916 size not a number\r\n"
        "(12) DB0TST BBS (H for help) >\r\n";
    const auto rows = parseMessageList(answer);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 137u);
    EXPECT_EQ(rows[0].status, "PN");
    EXPECT_EQ(rows[0].size, 5929u);
    EXPECT_EQ(rows[0].to, "DL2XYZ");
    EXPECT_EQ(rows[0].route, "");
    EXPECT_EQ(rows[0].from, "DL1ABC");
    EXPECT_EQ(rows[0].date, "0102 0913");
    EXPECT_EQ(rows[0].subject, "tool.zip 1/3   <KWIKUP");
    EXPECT_EQ(rows[1].route, "DB0TST.#TST.DEU.EU");
    EXPECT_EQ(rows[1].from, "DL1ABC");
    EXPECT_EQ(rows[1].subject, "Re:  two  blanks");
    EXPECT_FALSE(rows[2].isPrivate());
}

TEST(MessageList, FetchesOnlyUnreadPrivateMessagesToTheStationOnce) {
    auto row = [](std::uint64_t number, std::string status, std::string to) {
        ListedMessage message;
        message.number = number;
        message.status = std::move(status);
        message.to = std::move(to);
        return message;
    };
    const std::vector<ListedMessage> list = {row(140, "PN", "dl2xyz-1"), row(137, "PN", "DL2XYZ"),
                                             row(138, "PY", "DL2XYZ"),   row(139, "B$", "DL2XYZ"),
                                             row(141, "PN", "DL2XY"),    row(137, "PN", "DL2XYZ")};
    std::vector<std::uint64_t> numbers;
    for (const ListedMessage& message : messagesToFetch(list, "DL2XYZ")) numbers.push_back(message.number);
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{137, 140}));
}

}  // namespace
}  // namespace kwikup
