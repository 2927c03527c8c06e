/*
 * Runs one mailbox session that brings messages into the station's inbox: login, paging off, the
 * list, then the wanted messages in ascending order, and the logout. What is wanted comes from the
 * list and the record together, and the record is written around each reading so that a later run
 * can go on from there. Commands go out one at a time, each waiting for its answer among the
 * events, which are shared by the steps along with the result. A step that cannot go on leaves its
 * reason in the result, and the run ends with what was fetched so far.
 */
#include "fetch/FetchDialogue.h"

#include "fetch/MailboxReading.h"
#include "record/RecordFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>

namespace kwikup {

namespace {

// Leading digits are enough, so "12x" gives 12. A missing or empty field, one without digits in
// front, or a number too large for 64 bits gives nothing.
std::optional<std::uint64_t> numberOf(const RecordEntry& entry) {
    const std::optional<std::string> text = entry.field("number");
    std::uint64_t number = 0;
    if (!text || text->empty() || std::from_chars(text->data(), text->data() + text->size(), number).ec != std::errc())
        return std::nullopt;
    return number;
}

bool contains(const std::vector<std::uint64_t>& numbers, std::uint64_t number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// Made for a single run: the result, the pending events and the count of toggles are not reset. It
// holds references to its arguments, which have to outlive it.
class Fetching {
public:
    Fetching(MailboxDialogue& dialogue, const MailboxKind& kind, const AwaitDialogueEvents& awaitEvents,
             const FetchPlace& place, const FetchOptions& options, const FetchProgress& progress)
        : dialogue(dialogue), kind(kind), awaitEvents(awaitEvents), place(place), options(options), progress(progress) {}

    FetchResult run() {
        if (!awaitLogin()) return result;
        result.loggedIn = true;
        if (!turnPagingOff()) return result;
        std::optional<std::vector<std::string>> list = command(kind.ownListCommand);
        if (!list) return result;
        std::vector<RecordEntry> record;
        // Read before a message is asked for: without the record, messages fetched earlier would
        // be read again.
        if (!readUploadRecord(place.record, record)) {
            result.stationFailed = true;
            return stop("the record " + place.record + " cannot be read");
        }
        const FetchState state = fetchStateOf(record);
        std::vector<ListedMessage> wanted;
        for (const ListedMessage& row : messagesToFetch(readMessageList(kind, *list), place.call)) {
            if (!contains(state.done, row.number)) wanted.push_back(row);
        }
        // Begun before and cut off: read again by number, even when now listed as read.
        for (const std::uint64_t number : state.unfinished) {
            const bool listed = std::any_of(wanted.begin(), wanted.end(),
                                            [&](const auto& row) { return static_cast<std::uint64_t>(row.number) == number; });
            if (!listed) {
                // Only the number is known from the record, so the true size first shows once the
                // text has been read.
                ListedMessage again;
                again.number = static_cast<long long>(number);
                wanted.push_back(again);
            }
        }
        // Unfinished messages were added at the end; with 10 and 12 listed and 7 unfinished, the
        // order becomes 7, 10, 12.
        std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
        progress(std::to_string(wanted.size()) + (wanted.size() == 1 ? " message" : " messages") + " to fetch");
        for (const ListedMessage& row : wanted) {
            if (!fetchOne(row)) return result;
        }
        // The paging is the user's setting at the mailbox, kept between logins: as it was found.
        if (pagingToggles % 2 == 1 && !command(kind.pagingCommand)) return result;
        if (!dialogue.logOut()) return stop("the mailbox is not at its prompt to log out");
        awaitEnd();
        return result;
    }

private:
    // The first reason is kept, since later ones tend to follow from it: when passOver cannot
    // write the record, the stop that fetchOne adds afterwards does not hide that.
    FetchResult& stop(std::string why) {
        if (result.stopped.empty()) result.stopped = std::move(why);
        return result;
    }

    // The events until one of `wanted`, or a stop; the event, or nothing once stopped.
    std::optional<DialogueEvent> awaitEvent(std::initializer_list<DialogueEvent::Kind> wanted) {
        for (;;) {
            // Events already received are still worked through after the dialogue has stopped; the
            // answer waited for may be among them.
            if (dialogue.stopped() && pending.empty()) {
                stop("the mailbox dialogue has ended");
                return std::nullopt;
            }
            if (pending.empty()) pending = awaitEvents();
            if (pending.empty()) {
                stop("the mailbox session gave nothing more");
                return std::nullopt;
            }
            // One event is taken and the rest stay for the next wait, as one batch may hold more
            // than this call needs.
            DialogueEvent event = pending.front();
            pending.erase(pending.begin());
            // Tested before the stops below, so that a logout is a success for awaitEnd and a stop
            // for the other waits.
            if (std::find(wanted.begin(), wanted.end(), event.kind) != wanted.end()) return event;
            switch (event.kind) {
                case DialogueEvent::Kind::loginRefused: stop("the mailbox refused the login: " + event.line); return std::nullopt;
                case DialogueEvent::Kind::question:
                    stop("the mailbox asked what kwikup cannot answer: " + event.line +
                         (event.what.empty() ? "" : " (configure the " + event.what + ")"));
                    return std::nullopt;
                case DialogueEvent::Kind::silent: stop("the mailbox fell silent after: " + event.line); return std::nullopt;
                case DialogueEvent::Kind::linkLost: stop("the link was lost after: " + event.line); return std::nullopt;
                case DialogueEvent::Kind::loggedOut: stop("the mailbox logged the station out"); return std::nullopt;
                // Other kinds are dropped and the waiting goes on.
                default: break;
            }
        }
    }

    bool awaitLogin() { return awaitEvent({DialogueEvent::Kind::loggedIn}).has_value(); }

    // run comes here with no reason set, so one found afterwards stems from this wait. A lost link
    // is cleared; silence, for example, stays as the reason.
    void awaitEnd() {
        if (awaitEvent({DialogueEvent::Kind::loggedOut})) return;
        // Logged out is all that was awaited; a link that closed at once says the same.
        if (result.stopped.starts_with("the mailbox logged") || result.stopped.starts_with("the link was lost"))
            result.stopped.clear();
    }

    // Sends one command and waits for its answer; nothing means that the reason is already in the
    // result. `truncated` may be null where the caller has no use for it.
    std::optional<std::vector<std::string>> command(const std::string& text, bool* truncated = nullptr) {
        if (!dialogue.sendCommand(text)) {
            stop("the mailbox is not at its prompt for " + text);
            return std::nullopt;
        }
        std::optional<DialogueEvent> answer = awaitEvent({DialogueEvent::Kind::answered});
        if (!answer) return std::nullopt;
        if (truncated) *truncated = answer->truncated;
        return answer->lines;
    }

    // The paging command toggles, and the mailbox keeps its state between logins: its answer
    // tells which way it went.
    bool turnPagingOff() {
        // Two tries cover both states: paging that was on goes off at the first, paging that was
        // off goes on at the first and off again at the second.
        for (int tries = 0; tries < 2; ++tries) {
            std::optional<std::vector<std::string>> answer = command(kind.pagingCommand);
            if (!answer) return false;
            // Counted as soon as the command is answered, whatever the answer says, because run
            // uses the count to restore the setting.
            ++pagingToggles;
            for (const std::string& line : *answer) {
                if (matchesAny(line, kind.pagingOffAnswers)) return true;
            }
            const bool on = std::any_of(answer->begin(), answer->end(),
                                        [&](const std::string& line) { return matchesAny(line, kind.pagingOnAnswers); });
            // An answer that says neither on nor off leaves the state unknown, and another toggle
            // would be blind.
            if (!on) break;
        }
        stop("the mailbox did not say that paging is off: its pages would break the messages read");
        return false;
    }

    // Adds an entry about message `number` to the record. A failed write marks the station as
    // failed and stops the run, because later runs rely on these entries.
    bool note(std::string_view event, std::uint64_t number, std::vector<std::pair<std::string, std::string>> fields = {}) {
        RecordEntry entry{formatRecordMoment(std::time(nullptr)), std::string(event), {}};
        entry.setField("number", std::to_string(number));
        for (auto& [key, value] : fields) entry.setField(key, value);
        if (appendRecordEntry(place.record, entry)) return true;
        result.stationFailed = true;
        stop("the record " + place.record + " could not be written: " + std::strerror(errno));
        return false;
    }

    // The entry makes the message count as done in fetchStateOf, so a later run leaves it alone
    // even with a larger limit. Whether the entry could be written is not returned; callers see it
    // from `result.stopped`.
    void passOver(std::uint64_t number, const std::string& why) {
        result.passedOver.push_back("message " + std::to_string(number) + ": " + why);
        progress("message " + std::to_string(number) + ": " + why);
        note(passedOverEvent, number, {{"why", why}});
    }

    bool fetchOne(const ListedMessage& row) {
        const std::string limit = std::to_string(options.largestMessage);
        // The size in the list spares the reading: with a limit of 10000, a message listed at
        // 12000 bytes is not asked for.
        if (static_cast<std::uint64_t>(row.size) > options.largestMessage) {
            passOver(row.number, "of " + std::to_string(row.size) + " bytes, more than the " + limit +
                                     " kept (--largest-message): not read");
            // True goes on to the next message; false, after a failed record, ends the run.
            return result.stopped.empty();
        }
        // Written before the command goes out. If the link drops during the reading, this entry
        // without a later `fetched` one makes the next run ask for the message again.
        if (!note(readingEvent, row.number, {{"from", row.from}, {"subject", row.subject}})) return false;
        progress("reading message " + std::to_string(row.number) + (row.from.empty() ? "" : " from " + row.from));
        bool truncated = false;
        std::optional<std::vector<std::string>> answer =
            command(kind.readCommand + " " + std::to_string(row.number), &truncated);
        if (!answer) return false;
        std::optional<std::vector<std::string>> lines = readMessageText(kind, *answer);
        if (truncated || !lines) {
            // A reading cut short, or one whose text held a line like the prompt: what follows
            // cannot be told from the mailbox's own lines, so the dialogue goes no further.
            passOver(row.number, truncated ? "longer than the dialogue takes: not kept"
                                           : "the mailbox's answer is no whole message: not kept");
            // By now the message is recorded as passed over, so the next run does not stop at it
            // again.
            stop("message " + std::to_string(row.number) + " could not be read whole");
            return false;
        }
        const std::string text = messageFileText(*lines);
        // Checked again on the text as it would be filed, since the listed size may be missing or
        // differ from it.
        if (text.size() > options.largestMessage) {
            passOver(row.number, "of " + std::to_string(text.size()) + " bytes, more than the " + limit +
                                     " kept (--largest-message): not kept");
            return result.stopped.empty();
        }
        std::string name;
        try {
            name = saveInboxMessage(place.inbox, row.number, text);
        } catch (const std::system_error& error) {
            // The `reading` entry stays open, so the next run tries this message again.
            result.stationFailed = true;
            stop("message " + std::to_string(row.number) + " could not be saved: " + error.what());
            return false;
        }
        // Comes after the file is saved: a run cut short between the two reads the message again,
        // instead of leaving a record that names a file which does not exist.
        if (!note(fetchedEvent, row.number, {{"file", name}, {"size", std::to_string(text.size())}}))
            return false;
        result.fetched.push_back({static_cast<std::uint64_t>(row.number), name, row.from, row.subject});
        progress("message " + std::to_string(row.number) + " saved as " + std::string(inboxDirectoryName) + "/" + name +
                 ", " + std::to_string(text.size()) + " bytes");
        // The mailbox's copy goes only once the text is saved and the record names its file.
        if (options.killFetched) return kill(row.number);
        return true;
    }

    // False means that the dialogue or the record failed. A mailbox that does not confirm the kill
    // is only reported, as the message is already in the inbox.
    bool kill(std::uint64_t number) {
        std::optional<std::vector<std::string>> answer = command(kind.killCommand + " " + std::to_string(number));
        if (!answer) return false;
        const bool killed = std::any_of(answer->begin(), answer->end(),
                                        [&](const std::string& line) { return matchesAny(line, kind.killedAnswers); });
        if (!killed) {
            progress("message " + std::to_string(number) + " was not killed: " +
                     (answer->empty() ? std::string("no answer") : answer->front()));
            return true;
        }
        ++result.killed;
        return note(killedEvent, number);
    }

    MailboxDialogue& dialogue;
    const MailboxKind& kind;
    const AwaitDialogueEvents& awaitEvents;
    const FetchPlace& place;
    const FetchOptions& options;
    const FetchProgress& progress;
    // Events received and not yet looked at, oldest first; kept between waits.
    std::vector<DialogueEvent> pending;
    FetchResult result;
    // Odd means that paging is now the other way from how it was found. Found on, it takes one
    // toggle and run adds another to turn it back on; found off, it takes two and needs none.
    int pagingToggles = 0;
};

}  // namespace

// One pass in the record's order. Reading 7, fetched 7, reading 9 gives 7 as done and 9 as
// unfinished. A number once done stays done, even if a `reading` entry for it follows, and other
// events change nothing.
FetchState fetchStateOf(const std::vector<RecordEntry>& record) {
    FetchState state;
    for (const RecordEntry& entry : record) {
        const std::optional<std::uint64_t> number = numberOf(entry);
        if (!number) continue;
        if (entry.event == readingEvent && !contains(state.unfinished, *number) && !contains(state.done, *number))
            state.unfinished.push_back(*number);
        if (entry.event == fetchedEvent || entry.event == passedOverEvent) {
            std::erase(state.unfinished, *number);
            if (!contains(state.done, *number)) state.done.push_back(*number);
        }
    }
    return state;
}

// The object lives for this one call, so the references it holds need to last only until the
// result is returned.
FetchResult fetchMessages(MailboxDialogue& dialogue, const MailboxKind& kind, const AwaitDialogueEvents& awaitEvents,
                          const FetchPlace& place, const FetchOptions& options, const FetchProgress& progress) {
    return Fetching(dialogue, kind, awaitEvents, place, options, progress).run();
}

}  // namespace kwikup
