/*
 * Feeds answers of a mailbox, line by line, to the two readers: one cuts the text of a message out
 * of its frame, the other turns a listing into rows. Both take the mailbox's description as first
 * argument.
 */
#include "mailbox/MessageReading.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

// F6FBB's answer to R 101, as measured.
const std::vector<std::string> readAnswer = {
    "From        : DL1ABC", "To          : DL2XYZ", "Type/Status : PN", "Date/Time   : 02-Jan-27 09:17",
    "BID (MID)   : 101_DB0TST", "Message #   : 101", "Subject     : Test title", "",
    "(This message has been read 1   times so far in this BBS).", "", "", "line one", "line two", "",
    "         --- End of message#: 101 from DL1ABC to DL2XYZ ---", ""};

TEST(MessageReading, TheTextStandsBetweenTheHeaderAndTheEndLine) {
    // Of the two blank lines after the note one belongs to the frame and one to the text; the
    // blank before the end line is dropped.
    EXPECT_EQ(readMessageText(f6fbbMailbox(), readAnswer), (std::vector<std::string>{"", "line one", "line two"}));
    std::vector<std::string> empty = readAnswer;
    // Takes out entries 10 to 12, the whole text. An empty text is still a text, unlike the error
    // below, which gives none.
    empty.erase(empty.begin() + 10, empty.begin() + 13);
    EXPECT_EQ(readMessageText(f6fbbMailbox(), empty), std::vector<std::string>{});
    EXPECT_FALSE(readMessageText(f6fbbMailbox(), {"*** Error : Message #99 does not exist."}));
}

TEST(MessageReading, TheListGivesNumberAddresseeSenderAndSubject) {
    const std::vector<ListedMessage> rows = readMessageList(
        f6fbbMailbox(), {"", "Msg#   TSLD  Size To    @Route  From   Date/Time Subject  [LC-choice: *]",
                         "102    PNL      2 DL1ABC        DL1ABC 0102/0918 tool.bin 1/3   <KWIKUP",
                         "135    B$    5929 ALL   EU      DL1ABC 0102/0920 Info TOOL.ZIP 7+", "You have 1 new"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, 102);
    EXPECT_EQ(rows[0].to, "DL1ABC");
    // The route column is empty here, and the sender must not slip into its place.
    EXPECT_EQ(rows[0].from, "DL1ABC");
    EXPECT_EQ(rows[0].subject, "tool.bin 1/3   <KWIKUP");
    EXPECT_EQ(rows[1].to, "ALL");
    EXPECT_EQ(rows[1].subject, "Info TOOL.ZIP 7+");
}

}  // namespace
}  // namespace kwikup
