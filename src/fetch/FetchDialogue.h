#pragma once

#include "fetch/InboxFiles.h"
#include "fetch/InboxProcessing.h"
#include "mailbox/MailboxDialogue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Fetching the station's new messages into its inbox, over the mailbox dialogue: log in,
// paging off (the answer read, as the command toggles; turned back before logging out when
// it was on), the list of the station's messages, each unread one read and saved, killed
// when asked, log out. The record notes
// each message before it is read and once it is on the disk, so that a fetch cut short
// loses none and fetches none twice.
namespace kwikup {

struct FetchOptions {
    bool killFetched = false;
    std::uint64_t largestMessage = defaultLargestMessage;
};

struct FetchPlace {
    // The station's call sign, as the list names it.
    std::string call;
    // Host paths of the inbox and of the station's record.
    std::string inbox;
    std::string record;
};

struct FetchResult {
    std::vector<FetchedMessage> fetched;
    // Messages not fetched, each with why.
    std::vector<std::string> passedOver;
    std::size_t killed = 0;
    // Why the dialogue stopped before logging out; empty when it went to its end.
    std::string stopped;
    bool loggedIn = false;
    // What stopped it: the mailbox (a refusal, a question, silence, a lost link) or the station
    // (its inbox or record could not be written).
    bool stationFailed = false;
};

// Hands the dialogue's output to the mailbox and gives the events that came of it, as the
// mailbox session does.
using AwaitDialogueEvents = std::function<std::vector<DialogueEvent>()>;
// Takes a line of progress for the operator.
using FetchProgress = std::function<void(std::string_view)>;

FetchResult fetchMessages(MailboxDialogue& dialogue, const MailboxKind& kind, const AwaitDialogueEvents& awaitEvents,
                          const FetchPlace& place, const FetchOptions& options, const FetchProgress& progress);

// The record's events of fetching: "reading" before a message is read, "fetched" once it is
// saved, "passed-over" for one that is not kept, "killed" once the mailbox has killed it.
inline constexpr std::string_view readingEvent = "reading";
inline constexpr std::string_view fetchedEvent = "fetched";
inline constexpr std::string_view passedOverEvent = "passed-over";
inline constexpr std::string_view killedEvent = "killed";

// The numbers of the messages the record shows begun but neither saved nor passed over:
// read again, whatever the mailbox now lists them as. And those it shows done, which are
// never fetched again.
struct FetchState {
    std::vector<std::uint64_t> unfinished;
    std::vector<std::uint64_t> done;
};
FetchState fetchStateOf(const std::vector<RecordEntry>& record);

}  // namespace kwikup
