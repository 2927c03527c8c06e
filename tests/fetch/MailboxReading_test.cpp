#include "fetch/MailboxReading.h"

#include <gtest/gtest.h>

#include <string>

namespace kwikup {
namespace {

// The lines of F6FBB's answer to "R 137", as it reads a message out, up to its next prompt.
const std::vector<std::string> header = {
    "From        : DL1ABC",    "To          : DL2XYZ",          "Type/Status : PN",
    "Date/Time   : 02-Jan 09:31", "Bid         : 137_DB0TST",  "Message #   : 137",
    "Subject     : tool.zip 2/3   <KWIKUP",
};
const std::string trailer = "--- End of message#: 137 from DL1ABC to DL2XYZ ---";

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(ReadMessage, SplitsHeaderTextAndTrailerGivingTheTextsLinesTheirLineEnds) {
    struct Case {
        const char* what;
        std::vector<std::string> afterHeader;
        std::string text;
        std::string lastLine;
    };
    const Case cases[] = {
        {"unread", {"", " go_7+. 002 of 003 TOOL.ZIP", "line"}, " go_7+. 002 of 003 TOOL.ZIP\r\nline\r\n", trailer},
        {"read before", {"(This message has been read by DL2XYZ)", "", "line", "", "last"}, "line\r\n\r\nlast\r\n", trailer},
        {"8-bit bytes", {"", "b\xb0\xb1\xff"}, "b\xb0\xb1\xff\r\n", trailer},
        {"empty", {""}, "", trailer},
        {"no line end at its end", {"", "first"}, "first\r\nlast", "last" + trailer},
        // A text that quotes a reading: the mailbox's own end line is its last.
        {"quoting a reading",
         {"", "Subject     : x", "--- End of message#: 5 from A to B ---", "more"},
         "Subject     : x\r\n--- End of message#: 5 from A to B ---\r\nmore\r\n",
         trailer},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const auto message = splitReadMessage(joined(joined(header, each.afterHeader), {each.lastLine}), f6fbbMailbox());
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->header.starts_with("From        : DL1ABC\r\n"));
        EXPECT_EQ(message->text, each.text);
        EXPECT_EQ(message->trailer, trailer);
    }
}

TEST(ReadMessage, AnAnswerThatIsNoWholeReadingIsNone) {
    const MailboxKind& kind = f6fbbMailbox();
    EXPECT_FALSE(splitReadMessage(joined(header, {"", "line cut off"}), kind));
    EXPECT_FALSE(splitReadMessage({"*** Error : Message #99999 does not exist."}, kind));
    // An end line before the header block ends is none of the message's.
    EXPECT_FALSE(splitReadMessage(joined({trailer}, joined(header, {"", "text"})), kind));
}

TEST(MessageList, ReadsRowsAndPassesOverTheRest) {
    const std::vector<std::string> answer = {
        "",
        "Msg#   TSLD  Size To    @Route  From   Date/Time Subject  [LC-choice: *]",
        "137    PNL   5929 DL2XYZ        DL1ABC 0102/0913 tool.zip 1/3   <KWIKUP",
        "138    PY     113 DL2XYZ @DB0TST.#TST.DEU.EU DL1ABC 0102 0914 Re:  two  blanks",
        "139    B$    2000 ALL    @EU    DL3OTH 0102/0915 news",
        "You have -4 new (unread) message(s)",
        "140    PN    x DL2XYZ DL1ABC 0102/0916 size not a number",
    };
    const auto rows = parseMessageList(answer);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 137u);
    EXPECT_EQ(rows[0].status, "PNL");
    EXPECT_EQ(rows[0].size, 5929u);
    EXPECT_EQ(rows[0].to, "DL2XYZ");
    EXPECT_EQ(rows[0].route, "");
    EXPECT_EQ(rows[0].from, "DL1ABC");
    EXPECT_EQ(rows[0].date, "0102/0913");
    EXPECT_EQ(rows[0].subject, "tool.zip 1/3   <KWIKUP");
    EXPECT_EQ(rows[1].route, "DB0TST.#TST.DEU.EU");
    EXPECT_EQ(rows[1].from, "DL1ABC");
    EXPECT_EQ(rows[1].date, "0102 0914");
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
