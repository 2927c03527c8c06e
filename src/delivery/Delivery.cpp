/*
 * Delivers queued uploads to a mailbox as messages, lists the queue and changes the mailbox
 * settings. Each step of a delivery is appended to the upload record, and a message's state is
 * found by replaying its entries, so an interrupted delivery resumes where it stopped. A run logs
 * in, sends what is not recorded as stored, reads it back if asked to, and marks an upload
 * delivered once all its messages are done. A failure after the link is open is thrown as a Stop
 * with its outcome; the run catches it, closes the link and prints the summary.
 */
#include "delivery/Delivery.h"

#include "delivery/DeliveryQueue.h"
#include "delivery/UploadMessages.h"
#include "mailbox/MailboxConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxSettings.h"
#include "mailbox/MessageReading.h"
#include "platform/files/RegularFile.h"
#include "platform/WholeWrite.h"
#include "platform/link/ProgramLink.h"
#include "platform/link/TelnetLink.h"
#include "record/RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

using Clock = std::chrono::steady_clock;

// Reports go to standard error, which leaves standard output to the queue list and the results.
void tell(std::string_view text) { writeWhole(STDERR_FILENO, "kwikup: " + std::string(text) + "\n"); }

long long secondsNow() { return static_cast<long long>(std::time(nullptr)); }

// The user's settings for every station, then the station's own over them.
std::optional<MailboxSettings> loadSettings() {
    std::vector<std::string> problems;
    std::optional<MailboxSettings> settings = loadMailboxSettings(problems);
    // Problems are told whether or not settings came back; only missing settings stop the caller.
    for (const std::string& problem : problems) tell(problem);
    return settings;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Whether the text read back is the text sent: line by line, blanks at line ends and empty
// lines at the end aside, which mailboxes do not keep alike.
bool sameText(const std::vector<std::string>& sent, const std::vector<std::string>& read) {
    auto significant = [](const std::vector<std::string>& lines) {
        // Counts up to the last line that is not blank: "a", "", "b", " " gives 3. Empty lines
        // inside the text still count and have to match.
        std::size_t count = lines.size();
        while (count > 0 && withoutTrailingBlanks(lines[count - 1]).empty()) --count;
        return count;
    };
    const std::size_t count = significant(sent);
    if (count != significant(read)) return false;
    for (std::size_t at = 0; at < count; ++at) {
        if (withoutTrailingBlanks(sent[at]) != withoutTrailingBlanks(read[at])) return false;
    }
    return true;
}

// What the record says of one message of an upload.
struct MessageState {
    // Empty for a held message, which therefore cannot be read back.
    std::optional<long long> number;
    std::string id;
    bool held = false;
    bool verified = false;
    // Its send command went out after its last acknowledgement or refusal: the
    // acknowledgement may have been lost.
    bool sending = false;
};

// Replays the entries in the order of the record, so a later one overrides an earlier one. A
// message without entries is missing from the map; callers that index it get an empty state, which
// means not yet sent.
std::map<int, MessageState> statesOf(const std::vector<RecordEntry>& record, const std::string& upload) {
    std::map<int, MessageState> states;
    for (const RecordEntry& entry : record) {
        if (entry.field("upload") != upload) continue;
        const std::optional<std::string> message = entry.field("message");
        if (!message) continue;
        MessageState& state = states[std::atoi(message->c_str())];
        if (entry.event == "sending") {
            state.sending = true;
        } else if (entry.event == "stored") {
            state.sending = false;
            state.held = entry.field("held") == "yes";
            state.number = state.held ? std::nullopt : std::optional<long long>(std::atoll(entry.field("number").value_or("0").c_str()));
            state.id = entry.field("id").value_or("");
            // A new copy has to be verified afresh, even if an earlier one was.
            state.verified = false;
        } else if (entry.event == "verified") {
            state.verified = true;
        } else if (entry.event == "differs" || entry.event == "refused") {
            // Clears everything, the sending mark too: the message counts as never sent and goes
            // out again without a search of the mailbox's list.
            state = MessageState{};
        }
    }
    return states;
}

// A held message is done even when verification is wanted, because it has no number to read it by.
bool isDone(const MessageState& state, bool verify) {
    return (state.number || state.held) && (state.verified || state.held || !verify);
}

// One line on a terminal that shows how far the delivery is.
class Progress {
public:
    // Nothing is shown unless standard error is a terminal, so a log file gets no control
    // sequences.
    explicit Progress(int total) : total_(total), shown_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
    void show(int message, unsigned long long bytes) {
        if (!shown_) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        char line[160];
        // The carriage return and the erase sequence overwrite the previous state in place. The
        // rate stays 0 for the first 0.05 seconds, where the division would give a wild figure or
        // divide by zero.
        std::snprintf(line, sizeof line, "\r\x1b[Kmessage %d of %d, %llu bytes, %.0f bytes/s", message, total_, bytes,
                      seconds > 0.05 ? static_cast<double>(bytes) / seconds : 0.0);
        writeWhole(STDERR_FILENO, line);
    }
    void end() {
        if (shown_) writeWhole(STDERR_FILENO, "\r\x1b[K");
    }

private:
    int total_;
    bool shown_;
    Clock::time_point start_;
};

// One run over the queue on one connection. The record held here mirrors the file and grows with
// each note, so states worked out in the middle of a run include what the run itself has done.
class Delivery {
public:
    Delivery(const DeliveryRequest& request, MailboxSettings settings, std::vector<RecordEntry> record)
        : request_(request), settings_(std::move(settings)), record_(std::move(record)) {}

    DeliveryOutcome run();

private:
    // Thrown to leave any depth of the dialogue; run turns it into its return value.
    struct Stop {
        DeliveryOutcome outcome;
    };

    void note(std::string event, const std::string& upload, int message,
              std::vector<std::pair<std::string, std::string>> fields = {});
    std::vector<DialogueEvent> await();
    [[noreturn]] void stopFor(const DialogueEvent& event, bool loggingIn);
    void logIn();
    std::vector<std::string> ask(const std::string& command);
    void turnPagingOff();
    void restorePaging();
    void send(const std::string& upload, int number, const MessageToSend& message);
    std::optional<std::vector<std::string>> readBack(long long number);
    std::optional<long long> findInList(const MessageToSend& message);
    void deliver(const QueuedUpload& upload);

    // Kept by reference: the caller's request must outlive the delivery.
    const DeliveryRequest& request_;
    MailboxSettings settings_;
    std::vector<RecordEntry> record_;
    std::unique_ptr<Link> link_;
    std::unique_ptr<MailboxDialogue> dialogue_;
    // Built from the link and the dialogue, so it is declared after them and destroyed before
    // them.
    std::unique_ptr<MailboxSession> session_;
    // An odd count means that the paging now stands opposite to the way the user left it.
    int pagingToggles_ = 0;
    // Counted once before sending starts, so a message sent a second time can take the shown
    // number past it.
    int total_ = 0;
    // Counts attempts: a resent message counts twice, and a refused one counts too.
    int sentCount_ = 0;
    unsigned long long sentBytes_ = 0;
    // What the summary lists: a mailbox number for each stored copy, or "held" where there is
    // none.
    std::vector<std::string> numbers_;
    std::optional<Progress> progress_;
    // Set when a second copy fails the comparison as well. The run goes on to the other messages
    // and reports the failure at its end.
    bool verificationFailed_ = false;
};

void Delivery::note(std::string event, const std::string& upload, int message,
                    std::vector<std::pair<std::string, std::string>> fields) {
    RecordEntry entry{formatRecordMoment(secondsNow()), std::move(event), {}};
    entry.setField("upload", upload);
    entry.setField("message", std::to_string(message));
    for (auto& [key, value] : fields) entry.setField(std::move(key), std::move(value));
    // The file comes before the memory, so the record in memory never claims more than the file. A
    // failed write ends the run, since a later run could not know what had been sent.
    if (!appendRecordEntry(std::string(uploadRecordName), entry)) {
        tell("the record of uploads cannot be written: " + std::string(std::strerror(errno)));
        throw Stop{DeliveryOutcome::stationFailed};
    }
    record_.push_back(std::move(entry));
}

std::vector<DialogueEvent> Delivery::await() { return session_->awaitEvents(); }

// Tells the user why, logs out if it can and throws the outcome. Silence and kinds without a case
// of their own count as a lost connection; loggingIn matters only for a question, which during
// login counts as a refused login.
void Delivery::stopFor(const DialogueEvent& event, bool loggingIn) {
    using Kind = DialogueEvent::Kind;
    if (progress_) progress_->end();
    DeliveryOutcome outcome = DeliveryOutcome::connectionLost;
    switch (event.kind) {
    case Kind::loginRefused:
        tell("the mailbox refused the login: " + event.line);
        outcome = DeliveryOutcome::loginRefused;
        break;
    case Kind::refused:
        tell("the mailbox refused the message: " + event.line);
        outcome = DeliveryOutcome::messageRefused;
        break;
    case Kind::question:
        tell("the mailbox asked what the station cannot answer: \"" + event.line + "\"" +
             (event.what.empty() ? "" : " (configure the " + event.what + ")"));
        outcome = loggingIn ? DeliveryOutcome::loginRefused : DeliveryOutcome::messageRefused;
        break;
    case Kind::silent:
        tell("the mailbox did not answer in time" + (event.line.empty() ? "" : "; it last said: " + event.line));
        break;
    default:
        tell("the connection was lost" + (event.line.empty() ? "" : " after: " + event.line));
        break;
    }
    // After a refusal the mailbox comes back to its prompt: leave from there as a user would.
    if (!dialogue_->stopped() && !dialogue_->atPrompt()) await();
    // Whatever comes in during this wait is dropped, because the outcome is already settled.
    if (dialogue_->logOut()) await();
    throw Stop{outcome};
}

// The first event other than a completed login ends the run; an empty batch only means waiting
// again.
void Delivery::logIn() {
    for (;;) {
        for (const DialogueEvent& event : await()) {
            if (event.kind == DialogueEvent::Kind::loggedIn) return;
            stopFor(event, true);
        }
    }
}

// A command and the lines of its answer; a refusal in the answer is the caller's to judge.
std::vector<std::string> Delivery::ask(const std::string& command) {
    dialogue_->sendCommand(command);
    for (;;) {
        for (DialogueEvent& event : await()) {
            if (event.kind == DialogueEvent::Kind::answered) return std::move(event.lines);
            // A refusal is passed over and the wait goes on until the answer is complete; any
            // other event ends the run.
            if (event.kind != DialogueEvent::Kind::refused) stopFor(event, false);
        }
    }
}

// The paging command is a toggle whose effect shows only in its answer. If paging was on, one
// command turns it off; if it was off already, the first turns it on and the second off again, so
// two tries are enough.
void Delivery::turnPagingOff() {
    const MailboxKind& kind = f6fbbMailbox();
    for (int tries = 0; tries < 2; ++tries) {
        const std::vector<std::string> answer = ask(kind.pagingCommand);
        ++pagingToggles_;
        for (const std::string& line : answer) {
            if (matchesAny(line, kind.pagingOffAnswers)) return;
        }
    }
    tell("the mailbox did not turn its paging off");
    throw Stop{DeliveryOutcome::verificationFailed};
}

void Delivery::restorePaging() {
    // The paging is the user's setting at the mailbox, kept between logins.
    if (pagingToggles_ % 2 == 1) ask(f6fbbMailbox().pagingCommand);
    pagingToggles_ = 0;
}

void Delivery::send(const std::string& upload, int number, const MessageToSend& message) {
    // Noted before the command goes out: if the connection breaks before the acknowledgement, the
    // next run finds this entry and searches the list instead of blindly sending a second copy.
    note("sending", upload, number, {{"title", message.title}});
    ++sentCount_;
    if (progress_) progress_->show(sentCount_, sentBytes_);
    dialogue_->sendMessage(message);
    for (;;) {
        for (const DialogueEvent& event : await()) {
            using Kind = DialogueEvent::Kind;
            // Steps on the way to the acknowledgement that need nothing from here.
            if (event.kind == Kind::askedForTitle || event.kind == Kind::askedForText) continue;
            // The acknowledgement is recorded before the wait for the prompt, so a connection lost
            // in between does not cause a second copy.
            if (event.kind == Kind::stored) {
                const Acknowledgement& acknowledgement = event.acknowledgement;
                if (acknowledgement.held) {
                    note("stored", upload, number, {{"held", "yes"}});
                    numbers_.push_back("held");
                } else {
                    note("stored", upload, number,
                         {{"number", std::to_string(acknowledgement.number)},
                          {"id", acknowledgement.id},
                          {"size", std::to_string(acknowledgement.size)}});
                    numbers_.push_back(std::to_string(acknowledgement.number));
                }
                sentBytes_ += textBytes(message);
                if (progress_) progress_->show(sentCount_, sentBytes_);
                // The prompt after the acknowledgement.
                while (!dialogue_->atPrompt()) {
                    // An event before the prompt ends the run, but the message stays recorded as
                    // stored.
                    for (const DialogueEvent& after : await()) stopFor(after, false);
                }
                return;
            }
            // Recorded so that the next run sends the message again at once, without taking it for
            // a lost acknowledgement.
            if (event.kind == Kind::refused) note("refused", upload, number, {{"said", event.line}});
            stopFor(event, false);
        }
    }
}

// Both callers rely on run having turned the paging off beforehand. Nothing comes back when the
// answer holds no readable message.
std::optional<std::vector<std::string>> Delivery::readBack(long long number) {
    return readMessageText(f6fbbMailbox(), ask(f6fbbMailbox().readCommand + " " + std::to_string(number)));
}

// A message whose acknowledgement was lost: the newest one of the list from this station
// with its title, not yet in the record, and read back with its text.
std::optional<long long> Delivery::findInList(const MessageToSend& message) {
    const MailboxKind& kind = f6fbbMailbox();
    // Numbers from every upload count, so that two messages with the same title and text are not
    // both matched to one copy at the mailbox.
    std::vector<long long> known;
    for (const RecordEntry& entry : record_) {
        if (entry.event == "stored" && entry.field("number"))
            known.push_back(std::atoll(entry.field("number")->c_str()));
    }
    const std::string call = bareCallSign(settings_.call);
    const std::string_view title = withoutTrailingBlanks(message.title);
    std::vector<ListedMessage> rows = readMessageList(kind, ask(kind.listCommand + " 50"));
    // Newest first, so a copy from the latest attempt is met before older ones with the same
    // title.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.number > b.number; });
    for (const ListedMessage& row : rows) {
        // The list may show a title cut short, so the subject need only be its beginning: "LOG.7PL
        // 1" fits "LOG.7PL 1/3". An empty subject would fit every title and is skipped. These
        // tests come before the read-back, which costs a command for each row.
        if (bareCallSign(row.from) != call || row.subject.empty() || !title.starts_with(row.subject)) continue;
        if (std::find(known.begin(), known.end(), row.number) != known.end()) continue;
        const std::optional<std::vector<std::string>> text = readBack(row.number);
        if (text && sameText(message.text, *text)) return row.number;
    }
    return std::nullopt;
}

// Works in two passes: first every message not yet stored is sent, then, with verification on,
// each stored one is read back. An upload that cannot be read or split stops the whole run.
void Delivery::deliver(const QueuedUpload& upload) {
    const std::optional<std::string> bytes = readQueuedUpload(upload);
    std::string problem;
    const std::optional<std::vector<MessageToSend>> messages =
        bytes ? splitUpload(*bytes, problem) : std::nullopt;
    if (!messages) {
        tell("upload " + upload.id + " (" + upload.file + ") cannot be delivered: " +
             (bytes ? problem : "its file cannot be read"));
        throw Stop{DeliveryOutcome::stationFailed};
    }
    const bool verify = request_.verify;
    for (int number = 1; number <= static_cast<int>(messages->size()); ++number) {
        const MessageToSend& message = (*messages)[static_cast<std::size_t>(number - 1)];
        // Worked out anew for each message, because sending adds entries to the record.
        const MessageState state = statesOf(record_, upload.id)[number];
        if (state.number || state.held) continue;
        if (state.sending) {
            if (const std::optional<long long> found = findInList(message)) {
                // Recorded as verified at once, since the search has already compared the text.
                note("stored", upload.id, number, {{"number", std::to_string(*found)}, {"found", "list"}});
                note("verified", upload.id, number, {{"number", std::to_string(*found)}});
                numbers_.push_back(std::to_string(*found));
                continue;
            }
        }
        // Reached also when the search found nothing: the earlier command then left no copy that
        // could be recognised.
        send(upload.id, number, message);
    }
    if (verify) {
        for (int number = 1; number <= static_cast<int>(messages->size()); ++number) {
            const MessageToSend& message = (*messages)[static_cast<std::size_t>(number - 1)];
            // In round 0 a bad copy is noted and sent again; round 1 reads the new copy under its
            // new number. If that is bad too, the loop ends, so this pass sends a message at most
            // once more.
            for (int round = 0;; ++round) {
                const MessageState state = statesOf(record_, upload.id)[number];
                // Also ends the loop when the second copy was held, as there is then no number to
                // read.
                if (!state.number || state.verified) break;
                const std::optional<std::vector<std::string>> text = readBack(*state.number);
                if (text && sameText(message.text, *text)) {
                    note("verified", upload.id, number, {{"number", std::to_string(*state.number)}});
                    break;
                }
                const std::string what = !text ? "could not be read back"
                                         : text->empty() ? "came back empty"
                                                         : "came back different";
                tell("message " + std::to_string(number) + " of upload " + upload.id + " (" + message.title +
                     ", number " + std::to_string(*state.number) + ") " + what);
                note("differs", upload.id, number, {{"number", std::to_string(*state.number)}, {"how", what}});
                if (round > 0) {
                    verificationFailed_ = true;
                    break;
                }
                send(upload.id, number, message);
            }
        }
    }
    if (verificationFailed_) return;
    const std::map<int, MessageState> states = statesOf(record_, upload.id);
    for (int number = 1; number <= static_cast<int>(messages->size()); ++number) {
        const auto state = states.find(number);
        if (state == states.end() || !isDone(state->second, verify)) return;
    }
    // Message 0 stands for the upload as a whole; real messages are numbered from 1.
    note("delivered", upload.id, 0, {{"messages", std::to_string(messages->size())}});
}

// Local matters such as the queue, the settings, the password and the transcript are checked
// before the link is opened, so a mistake in them never starts a connection.
DeliveryOutcome Delivery::run() {
    std::vector<QueuedUpload> pending;
    for (const QueuedUpload& upload : queuedUploads(record_)) {
        if (!upload.delivered) pending.push_back(upload);
    }
    if (pending.empty()) {
        writeWhole(STDOUT_FILENO, "Nothing to deliver: every upload of the queue has been delivered.\n");
        return DeliveryOutcome::delivered;
    }
    if (!namesAMailbox(settings_)) {
        tell("no mailbox is configured: give --mailbox HOST[:PORT] or --link-program COMMAND, and --call CALL");
        return DeliveryOutcome::notConfigured;
    }
    StationLogin login{settings_.call, {}, settings_.firstLogin};
    if (!settings_.passwordFile.empty()) {
        if (std::optional<std::string> refusal = readPasswordFile(settings_.passwordFile, login.password)) {
            tell(*refusal);
            return DeliveryOutcome::notConfigured;
        }
    }
    int transcript = -1;
    if (!request_.transcript.empty()) {
        // An earlier transcript is overwritten, a symbolic link at this path makes the open fail,
        // and a newly created file is accessible to its owner only.
        transcript = ::open(request_.transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (transcript < 0) {
            tell("the transcript " + request_.transcript + " cannot be written: " + std::strerror(errno));
            return DeliveryOutcome::stationFailed;
        }
    }
    const std::chrono::milliseconds wait = std::chrono::seconds(settings_.waitSeconds);
    std::string why;
    link_ = openMailboxLink(settings_, wait, why);
    if (!link_) {
        tell(why);
        if (transcript >= 0) ::close(transcript);
        return DeliveryOutcome::connectionLost;
    }
    dialogue_ = std::make_unique<MailboxDialogue>(f6fbbMailbox(), login);
    session_ = std::make_unique<MailboxSession>(*link_, *dialogue_, wait);
    // The descriptor is -1 when no transcript was asked for. It stays this method's to close,
    // after the link.
    session_->keepTranscript(transcript);

    const Clock::time_point start = Clock::now();
    DeliveryOutcome outcome = DeliveryOutcome::delivered;
    try {
        logIn();
        for (const QueuedUpload& upload : pending) {
            std::string problem;
            const std::optional<std::string> bytes = readQueuedUpload(upload);
            // Only counts what is still to be sent. An upload that cannot be read adds nothing
            // here; deliver reports it.
            if (const auto messages = bytes ? splitUpload(*bytes, problem) : std::nullopt) {
                const std::map<int, MessageState> states = statesOf(record_, upload.id);
                for (int number = 1; number <= static_cast<int>(messages->size()); ++number) {
                    const auto state = states.find(number);
                    if (state == states.end() || !(state->second.number || state->second.held)) ++total_;
                }
            }
        }
        // Created after the login, so the time spent there does not lower the shown rate.
        progress_.emplace(total_);
        if (request_.verify) turnPagingOff();
        else {
            // The list that finds a lost acknowledgement needs the paging off as well.
            bool lost = false;
            for (const QueuedUpload& upload : pending) {
                for (const auto& [number, state] : statesOf(record_, upload.id)) lost = lost || state.sending;
            }
            if (lost) turnPagingOff();
        }
        for (const QueuedUpload& upload : pending) deliver(upload);
        progress_->end();
        // Needs a working session, so it comes before the logout.
        restorePaging();
        if (dialogue_->logOut()) await();
        if (verificationFailed_) outcome = DeliveryOutcome::verificationFailed;
    } catch (const Stop& stop) {
        outcome = stop.outcome;
    }
    link_->close();
    if (transcript >= 0) ::close(transcript);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::string numbers;
    for (const std::string& number : numbers_) numbers += (numbers.empty() ? "" : ", ") + number;
    char summary[256];
    // Printed after a failed run as well. The mailbox's numbers are joined on outside this fixed
    // buffer, as their list can grow to any length.
    std::snprintf(summary, sizeof summary, "%d message%s sent, %llu bytes, in %.1f s", sentCount_,
                  sentCount_ == 1 ? "" : "s", sentBytes_, seconds);
    writeWhole(STDOUT_FILENO, std::string(summary) + (numbers.empty() ? "" : "; the mailbox's numbers: " + numbers) +
                                  (outcome == DeliveryOutcome::delivered ? "; every upload delivered" : "") + ".\n");
    return outcome;
}

}  // namespace

DeliveryOutcome deliverUploads(const DeliveryRequest& request) {
    // A link that closes must not end the program before the record is written.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<RecordEntry> record;
    if (!readUploadRecord(std::string(uploadRecordName), record)) {
        tell("the record of uploads cannot be read: " + std::string(std::strerror(errno)));
        return DeliveryOutcome::stationFailed;
    }
    // Comes after the record is read, since it works on those entries, and before the settings are
    // loaded, so an upload is queued even when no usable mailbox settings exist.
    if (std::optional<std::string> problem = queueUpload(record, secondsNow())) {
        tell(*problem);
        return DeliveryOutcome::stationFailed;
    }
    std::optional<MailboxSettings> settings = loadSettings();
    if (!settings) return DeliveryOutcome::notConfigured;
    Delivery delivery(request, std::move(*settings), std::move(record));
    return delivery.run();
}

// Fails only when the record cannot be read; a problem with queueing is told and the list still
// printed.
bool listQueue() {
    std::vector<RecordEntry> record;
    if (!readUploadRecord(std::string(uploadRecordName), record)) {
        tell("the record of uploads cannot be read: " + std::string(std::strerror(errno)));
        return false;
    }
    // What a job left in tsthost.in is queued as --deliver would queue it.
    if (std::optional<std::string> problem = queueUpload(record, secondsNow())) tell(*problem);
    std::string text;
    for (const QueuedUpload& upload : queuedUploads(record)) {
        if (upload.delivered) continue;
        const std::map<int, MessageState> states = statesOf(record, upload.id);
        int stored = 0;
        // Held messages count as stored, as they do when a delivery decides what to send.
        for (const auto& [number, state] : states) stored += (state.number || state.held) ? 1 : 0;
        std::string problem;
        const std::optional<std::string> bytes = readQueuedUpload(upload);
        const auto messages = bytes ? splitUpload(*bytes, problem) : std::nullopt;
        text += "upload " + upload.id + "  queued " + upload.when + "  " + upload.file + "  " +
                std::to_string(upload.size) + " bytes  ";
        text += messages ? std::to_string(messages->size()) + " messages, " + std::to_string(stored) + " stored"
                         : "cannot be sent: " + (bytes ? problem : std::string("its file cannot be read"));
        if (messages && !messages->empty()) text += "  (" + messages->front().command + ")";
        text += "\n";
    }
    if (text.empty()) text = "The queue is empty: every upload has been delivered.\n";
    writeWhole(STDOUT_FILENO, text);
    return true;
}

std::optional<std::string> changeMailboxSettings(const std::vector<std::pair<std::string, std::string>>& changes,
                                                 bool forEveryStation) {
    // All changes are tried on scratch settings first, so one bad value leaves the file untouched.
    MailboxSettings check;
    for (const auto& [key, value] : changes) {
        if (std::optional<std::string> problem = setMailboxSetting(check, key, value)) return problem;
    }
    std::string path(mailboxSettingsName);
    if (forEveryStation) {
        const std::string directory = userSettingsDirectory();
        if (directory.empty()) return "neither XDG_CONFIG_HOME nor HOME names a directory";
        const std::size_t parent = directory.rfind('/');
        // Makes at most the last two levels: for "/a/b/c" it makes "/a/b" and then "/a/b/c", while
        // "/a" must exist. This result is ignored because the parent is often there already; a
        // real failure shows at the next call.
        if (parent > 0) ::mkdir(directory.substr(0, parent).c_str(), 0700);
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make " + directory + ": " + std::strerror(errno);
        path = directory + "/" + path;
    }
    // A file that cannot be read counts as empty, so the first change creates it.
    const std::string text = withMailboxSettings(readSettingsFile(path).value_or(""), changes);
    // The new text is written beside the old file and renamed over it, so a reader sees either the
    // old settings or the new ones, never half of them.
    const std::string pending = path + ".new";
    ::unlink(pending.c_str());
    const int file = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) return "cannot write " + path + ": " + std::strerror(errno);
    // Flushed to disk before the rename, so that after a crash the name does not point at a file
    // whose content was never written.
    const bool written = writeWhole(file, text) && ::fsync(file) == 0;
    ::close(file);
    if (!written || ::rename(pending.c_str(), path.c_str()) != 0) {
        ::unlink(pending.c_str());
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace kwikup
