/*
 * Runs whole fetches in one process, with a scripted mailbox in place of a link. The fixture's
 * await callback carries the data both ways: it takes what the dialogue wants to send, lets
 * FakeMailbox answer it, feeds the answer back and returns the resulting events. The mailbox, the
 * inbox and the record outlive a single fetch() call, so a second call in the same test meets what
 * the first one left behind. The tests then compare the commands sent, the files saved and the
 * record.
 */
#include "fetch/FetchDialogue.h"
#include "record/RecordFile.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kwikup {
namespace {

// A mailbox in the test's process that answers as F6FBB does, to the commands fetching
// sends: paging kept between logins, a list with read and unread messages, readings that
// mark a message read, kills.
class FakeMailbox {
public:
    struct Message {
        std::string to;
        std::string from;
        std::string text;
        bool read = false;
    };
    std::map<std::uint64_t, Message> messages;
    bool paging = true;
    // Readings that the link loses half way, by message number.
    std::uint64_t cutReading = 0;
    // Every line received, the call sign included, in order; a test clears it between fetches to
    // see one session alone.
    std::vector<std::string> commands;

    // What the mailbox sends after the station sent `line`.
    std::string answer(const std::string& line) {
        commands.push_back(line);
        if (line == "DL2XYZ") return "[FBB-7.0.11-AB1FHMRX$]\r\n" + prompt();
        if (line == "OP") {
            paging = !paging;
            return std::string(paging ? "OP: You will now have 20 lines per page.\r\n"
                                      : "OP: You will now have no paging.\r\n") + prompt();
        }
        if (line == "LM") {
            // Lists the messages of all stations, whoever logged in, so the fetch itself has to
            // pass over those addressed to others.
            std::string list = "Msg#   TSLD  Size To    @Route  From   Date/Time Subject\r\n";
            for (const auto& [number, message] : messages)
                list += std::to_string(number) + "    P" + (message.read ? "Y" : "N") + "     " +
                        std::to_string(message.text.size()) + " " + message.to + "        " + message.from +
                        " 0102/0913 tool.zip\r\n";
            return list + prompt();
        }
        if (line.starts_with("R ")) {
            const std::uint64_t number = std::stoull(line.substr(2));
            auto found = messages.find(number);
            if (found == messages.end()) return "*** Error : Message #" + line.substr(2) + " does not exist.\r\n" + prompt();
            // Marked before the reading goes out, so a message whose reading is cut short counts
            // as read all the same.
            found->second.read = true;
            const std::string reading = "From        : " + found->second.from + "\r\nSubject     : tool.zip\r\n\r\n" +
                                        found->second.text + "\r\n--- End of message#: " + line.substr(2) + " from " +
                                        found->second.from + " to " + found->second.to + " ---\r\n";
            if (number == cutReading) {
                // Cleared so that the loss happens once and the next fetch gets the message whole.
                cutReading = 0;
                // No prompt and no end line follow. For message 138 with the text "two\r\n" the
                // reading has 107 bytes, and its first 53 end exactly after the text: all of it
                // has arrived, but nothing shows that it is complete.
                return reading.substr(0, reading.size() / 2);
            }
            return reading + prompt();
        }
        if (line.starts_with("K ")) {
            messages.erase(std::stoull(line.substr(2)));
            return "Message #" + line.substr(2) + " has been killed.\r\n" + prompt();
        }
        if (line == "B") return "You have been connected  1s. Bye, Op, and welcome back.\r\n";
        return "*** Error : [" + line + "] is not a valid command.\r\n" + prompt();
    }

    static std::string prompt() { return "(1) DB0TST BBS (H for help) >\r\n"; }
};

class FetchDialogueTest : public ::testing::Test {
protected:
    FetchResult fetch(const FetchOptions& options = {}) {
        // A new dialogue for each call, so every fetch logs in afresh.
        MailboxDialogue dialogue(f6fbbMailbox(), {"DL2XYZ", "", {}});
        bool connected = false;
        bool lost = false;
        AwaitDialogueEvents await = [&] {
            // The greeting is delivered on the first wait, as if the link had just come up.
            if (!connected) {
                connected = true;
                dialogue.receive("\r\nDB0TST BBS. TELNET Access\r\n\r\nCallsign : ");
            }
            for (const Outgoing& piece : dialogue.takeOutput()) {
                std::string line = piece.bytes.substr(0, piece.bytes.find("\r\n"));
                // Has to be worked out before answer() is called, which sets cutReading back to 0.
                const bool cut = mailbox.cutReading != 0 && line == "R " + std::to_string(mailbox.cutReading);
                dialogue.receive(mailbox.answer(line));
                if (cut) lost = true;
                // The link ends after the goodbye has been received, as when the mailbox hangs up.
                if (line == "B") dialogue.linkEnded();
            }
            if (lost) dialogue.linkEnded();
            return dialogue.takeEvents();
        };
        progress.clear();
        return fetchMessages(dialogue, f6fbbMailbox(), await, {"DL2XYZ", inbox, "uploads.rec"}, options,
                             [&](std::string_view line) { progress.emplace_back(line); });
    }

    // Members are built in the order of declaration, and the inbox is made at a relative path, so
    // the station directory has to come before it.
    testing::StationDirectory station;
    std::string inbox = makeInbox(".");
    FakeMailbox mailbox;
    std::vector<std::string> progress;
};

TEST_F(FetchDialogueTest, ReadsTheUnreadMessagesIntoTheInboxWithPagingOff) {
    mailbox.messages = {{137, {"DL2XYZ", "DL1ABC", "part one\r\n\xb0\xb1\r\n"}},
                        {138, {"DL2XYZ", "DL1ABC", "already read\r\n", true}},
                        {139, {"DL3OTH", "DL1ABC", "not ours\r\n"}},
                        {140, {"DL2XYZ", "DL4NEW", "no line end"}}};
    // Paging was left off by an earlier login: the first OP turns it on, the second off.
    mailbox.paging = false;
    FetchResult result = fetch();
    EXPECT_EQ(result.stopped, "");
    // 137 and 140: 138 is already read and 139 is for another station.
    ASSERT_EQ(result.fetched.size(), 2u);
    EXPECT_EQ(result.fetched[0].fileName, "137.msg");
    EXPECT_EQ(result.fetched[1].from, "DL4NEW");
    EXPECT_EQ(station.read("inbox/137.msg"), "part one\r\n\xb0\xb1\r\n");
    // The mailbox puts one CR LF before its end line. After 137, whose text ends its own last
    // line, that one is dropped; here it is the only one and stays as the line's end.
    EXPECT_EQ(station.read("inbox/140.msg"), "no line end\r\n");
    EXPECT_EQ(mailbox.commands, (std::vector<std::string>{"DL2XYZ", "OP", "OP", "LM", "R 137", "R 140", "B"}));
    EXPECT_EQ(progress.front(), "2 messages to fetch");

    // Nothing new: nothing is read, nothing saved again; paging, kept off, takes two OPs again.
    mailbox.commands.clear();
    result = fetch();
    EXPECT_TRUE(result.fetched.empty());
    EXPECT_EQ(result.stopped, "");
    EXPECT_EQ(mailbox.commands, (std::vector<std::string>{"DL2XYZ", "OP", "OP", "LM", "B"}));

    // Paging on, as the user keeps it: off for the fetch, and on again before logging out.
    mailbox.paging = true;
    mailbox.commands.clear();
    result = fetch();
    EXPECT_EQ(result.stopped, "");
    // The second OP comes after the list and before B, while the mailbox still takes commands.
    EXPECT_EQ(mailbox.commands, (std::vector<std::string>{"DL2XYZ", "OP", "LM", "OP", "B"}));
    EXPECT_TRUE(mailbox.paging);
}

TEST_F(FetchDialogueTest, AFetchCutShortIsResumedWithNothingLostOrFetchedTwice) {
    mailbox.messages = {{137, {"DL2XYZ", "DL1ABC", "one\r\n"}}, {138, {"DL2XYZ", "DL1ABC", "two\r\n"}}};
    mailbox.cutReading = 138;
    FetchResult cut = fetch();
    EXPECT_NE(cut.stopped, "");
    // 137 was saved before the link went; the half reading of 138 does not count as fetched.
    ASSERT_EQ(cut.fetched.size(), 1u);
    // The mailbox marked 138 read as it began to read it out: the record sends us back to it.
    ASSERT_TRUE(mailbox.messages[138].read);
    FetchResult resumed = fetch();
    EXPECT_EQ(resumed.stopped, "");
    ASSERT_EQ(resumed.fetched.size(), 1u);
    EXPECT_EQ(resumed.fetched[0].number, 138u);
    EXPECT_EQ(station.read("inbox/138.msg"), "two\r\n");
    EXPECT_FALSE(station.exists("inbox/137-2.msg"));
}

TEST_F(FetchDialogueTest, KillsWhatIsSafelySavedAndPassesOverWhatIsTooLarge) {
    mailbox.messages = {{137, {"DL2XYZ", "DL1ABC", "small\r\n"}},
                        {138, {"DL2XYZ", "DL1ABC", std::string(5000, 'x') + "\r\n"}}};
    FetchOptions options;
    options.killFetched = true;
    options.largestMessage = 1000;
    FetchResult result = fetch(options);
    EXPECT_EQ(result.killed, 1u);
    EXPECT_EQ(mailbox.messages.count(137), 0u);
    ASSERT_EQ(result.passedOver.size(), 1u);
    // 5000 characters and CR LF make 5002 bytes.
    EXPECT_NE(result.passedOver[0].find("5002 bytes, more than the 1000"), std::string::npos) << result.passedOver[0];
    // Still unread, so no R was sent for it: the size in the list was enough to decide.
    EXPECT_FALSE(mailbox.messages[138].read);
    std::vector<RecordEntry> record;
    ASSERT_TRUE(readUploadRecord("uploads.rec", record));
    // The message passed over is recorded as done too, beside the one saved and killed.
    EXPECT_EQ(fetchStateOf(record).done, (std::vector<std::uint64_t>{137, 138}));
}

}  // namespace
}  // namespace kwikup
