/*
 * Runs one mailbox session from the settings to the exit status. Settings, password, inbox and
 * transcript are made ready first, so that a local problem ends the run before a connection is
 * opened. The fetched messages become verdicts, and these feed what follows: the record of
 * uploads, the text on standard output, the answers and the closing counts. Answering takes two
 * routes, correction jobs for reports on the station's own files and report mails for incomplete
 * downloads, and both meet in one delivery. The record file links these steps, so its reads and
 * writes must keep their order.
 */
#include "run/FetchRun.h"

#include "delivery/Delivery.h"
#include "delivery/DeliveryQueue.h"
#include "fetch/FetchDialogue.h"
#include "fetch/InboxFiles.h"
#include "fetch/InboxProcessing.h"
#include "fetch/ReportMailing.h"
#include "mailbox/MailboxConnection.h"
#include "mailbox/MailboxSession.h"
#include "platform/files/RegularFile.h"
#include "platform/processes/BundledPrograms.h"
#include "platform/WholeWrite.h"
#include "record/RecordFile.h"
#include "run/ScriptedRun.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace kwikup {

namespace {

// Messages go to standard error, apart from the verdicts, which are written to standard output.
void tell(std::string_view text) { writeWhole(STDERR_FILENO, "kwikup: " + std::string(text) + "\n"); }

// The order of the members matters: they are destroyed from last to first, so the session goes
// before the dialogue and the link it was built on. The destructor body runs ahead of that and
// serves the early returns too; -1 means that no transcript is open.
struct Connection {
    std::unique_ptr<Link> link;
    std::unique_ptr<MailboxDialogue> dialogue;
    std::unique_ptr<MailboxSession> session;
    int transcript = -1;
    ~Connection() {
        if (link) link->close();
        if (transcript >= 0) ::close(transcript);
    }
};

// Answers each report for a file the station sent with its correction, made by the scripted
// job as --to and --file would, addressed to the report's sender.
int answerReports(RunState& state, const std::vector<MessageVerdict>& verdicts, std::size_t& answered) {
    for (const MessageVerdict& message : verdicts) {
        for (const ReceivedFileVerdict& file : message.files) {
            // Reports on files of other stations are passed by here.
            if (file.kind != ReceivedFileVerdict::Kind::errorReport || !file.ownUpload) continue;
            CommandLine job;
            job.action = CommandLine::Action::scriptedRun;
            job.destination = "SP " + message.message.from;
            job.fileName = std::string(inboxDirectoryName) + "/" + file.name;
            // Each job works on its own copy, so that one correction starts from the same state as
            // the next.
            RunState run = state;
            const int status = runScripted(run, job);
            // The first failure ends the loop, and the caller then skips both the report mails and
            // the delivery. With three reports and a failure at the second, `answered` stays at 1.
            if (status != exitStatus::done) {
                tell("the report " + file.name + " from " + message.message.from + " could not be answered");
                return status;
            }
            ++answered;
        }
    }
    return exitStatus::done;
}

// Mails the report of every download still incomplete back to the station that sent it,
// through the delivery's queue, where a report once queued is never queued again.
// `waiting` tells whether a report mail waits for delivery, one of an earlier run included.
int mailReports(const std::string& inbox, std::size_t& mailed, bool& waiting) {
    std::vector<RecordEntry> record;
    // Read afresh from disk, because the caller has appended this run's downloads since it read
    // its own copy.
    if (!readUploadRecord(std::string(uploadRecordName), record)) {
        tell("the record of uploads cannot be read: " + std::string(std::strerror(errno)));
        return exitStatus::jobFailed;
    }
    for (const ReportDue& due : reportsDue(record)) {
        const std::string what = "the report " + due.report + " of " + due.file + " from " + due.from;
        // The name becomes part of a path, so it must be a plain file name directly in the inbox.
        // An empty name, one with a slash or one with a leading dot, such as "..", is skipped
        // without a message.
        if (due.report.empty() || due.report.find('/') != std::string::npos || due.report.starts_with(".")) continue;
        const std::optional<std::string> text = readRegularFile(inbox + "/" + due.report, largestReportMailed);
        if (!text) {
            tell(what + " is not in the inbox: it is not mailed");
            continue;
        }
        std::string problem;
        const std::optional<ReportMail> mail = reportMail(due, *text, problem);
        if (!mail) {
            tell(what + " is not mailed: " + problem);
            continue;
        }
        // Two results come back: a refusal text, or none, with `queued` telling whether the mail
        // is new in the queue. A report that was queued earlier is therefore neither counted nor
        // told again.
        bool queued = false;
        if (std::optional<std::string> refused =
                queueMessage(record, {mail->command, mail->title, mail->text, due.report}, std::time(nullptr), queued)) {
            tell(what + " is not mailed: " + *refused);
            continue;
        }
        if (queued) {
            ++mailed;
            tell(what + " goes back with " + mail->command);
        }
    }
    // The queue also holds ordinary uploads, so the ids of report mails are collected first and
    // then matched against what is undelivered. An undelivered upload without a report field
    // leaves `waiting` false.
    std::set<std::string> reportMails;
    for (const RecordEntry& entry : record) {
        if (entry.event == "queued" && entry.field("report")) reportMails.insert(entry.field("upload").value_or(""));
    }
    waiting = false;
    for (const QueuedUpload& upload : queuedUploads(record))
        waiting = waiting || (!upload.delivered && reportMails.contains(upload.id));
    return exitStatus::done;
}

}  // namespace

int runFetchCommand(RunState& state, const CommandLine& line) {
    // Stored before the settings are loaded below, so this run already uses them.
    if (!line.mailboxChanges.empty()) {
        if (std::optional<std::string> problem = changeMailboxSettings(line.mailboxChanges, line.forEveryStation)) {
            tell(*problem);
            return exitStatus::usage;
        }
    }
    std::vector<std::string> problems;
    const std::optional<MailboxSettings> settings = loadMailboxSettings(problems);
    for (const std::string& problem : problems) tell(problem);
    if (!settings) return exitStatus::mailboxNotConfigured;
    if (!namesAMailbox(*settings)) {
        tell("no mailbox is configured: give --mailbox HOST[:PORT] or --link-program COMMAND, and --call CALL");
        return exitStatus::mailboxNotConfigured;
    }
    // The password starts empty and is filled only when the settings name a password file.
    StationLogin login{settings->call, {}, settings->firstLogin};
    if (!settings->passwordFile.empty()) {
        if (std::optional<std::string> refusal = readPasswordFile(settings->passwordFile, login.password)) {
            tell(*refusal);
            return exitStatus::mailboxNotConfigured;
        }
    }
    std::string inbox;
    try {
        inbox = makeInbox(std::filesystem::current_path().string());
    } catch (const std::system_error& error) {
        tell(std::string("the inbox cannot be made: ") + error.what());
        return exitStatus::jobFailed;
    }

    Connection connection;
    if (!line.transcript.empty()) {
        // An earlier transcript of that name is emptied, a symbolic link as the last part of the
        // path makes the open fail, and a newly created file is for its owner only. Close-on-exec
        // keeps the descriptor out of programs started later.
        connection.transcript =
            ::open(line.transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (connection.transcript < 0) {
            tell("the transcript " + line.transcript + " cannot be written: " + std::strerror(errno));
            return exitStatus::jobFailed;
        }
    }
    // One limit serves both opening the link and waiting in the session; a setting of 30 becomes
    // 30000 ms.
    const std::chrono::milliseconds wait = std::chrono::seconds(settings->waitSeconds);
    std::string why;
    connection.link = openMailboxLink(*settings, wait, why);
    if (!connection.link) {
        tell(why);
        return exitStatus::connectionLost;
    }
    connection.dialogue = std::make_unique<MailboxDialogue>(f6fbbMailbox(), login);
    connection.session = std::make_unique<MailboxSession>(*connection.link, *connection.dialogue, wait);
    connection.session->keepTranscript(connection.transcript);

    FetchOptions options;
    options.killFetched = line.killFetched;
    if (line.largestMessage) options.largestMessage = *line.largestMessage;
    // A steady clock, so that setting the system time does not distort the figure. Opening the
    // link lies before the measured span and decoding after it.
    const auto started = std::chrono::steady_clock::now();
    const FetchResult fetched = fetchMessages(
        *connection.dialogue, f6fbbMailbox(), [&] { return connection.session->awaitEvents(); },
        {settings->call, inbox, std::string(uploadRecordName)}, options, [](std::string_view line) { tell(line); });
    connection.link->close();
    // With the pointer empty, the destructor of Connection does not close the link a second time.
    connection.link.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The inbox is decoded by the encoder the job runs, never by one a stranger put there.
    const std::optional<std::string> sevenplus = findInstalledEncoder();
    // A missing decoder matters only when something was fetched. The return comes before the
    // record is written, so these messages get no download entries in this run; with nothing
    // fetched the run goes on with empty verdicts.
    if (!sevenplus && !fetched.fetched.empty()) {
        tell("no 7plus is installed (KWIKUP_ENCODER, or 7plus on the PATH): the messages wait in the inbox");
        return exitStatus::jobFailed;
    }
    std::vector<MessageVerdict> verdicts;
    try {
        if (sevenplus) verdicts = processInbox({inbox, *sevenplus}, fetched.fetched);
    } catch (const std::system_error& error) {
        tell(std::string("the inbox could not be worked in: ") + error.what());
        return exitStatus::jobFailed;
    }
    std::vector<RecordEntry> record;
    readUploadRecord(std::string(uploadRecordName), record);
    // The reports are checked against the record as it stood before this run's downloads, and the
    // entries are made from the verdicts only after that check.
    checkReceivedReports(verdicts, inbox, record);
    for (const RecordEntry& entry : downloadEntries(verdicts, formatRecordMoment(std::time(nullptr)))) {
        // A failed write is told but does not end the run; the remaining entries are still tried.
        if (!appendRecordEntry(std::string(uploadRecordName), entry))
            tell("the record of uploads cannot be written: " + std::string(std::strerror(errno)));
    }
    std::string told;
    for (const std::string& text : describeVerdicts(verdicts)) told += text + "\n";
    writeWhole(STDOUT_FILENO, told);

    std::size_t answered = 0;
    std::size_t mailed = 0;
    int answerStatus = exitStatus::done;
    // Nothing is answered after a session that broke off. Each later step runs only while the
    // status is still `done`, so the first failure is the one kept.
    if (line.answer && fetched.stopped.empty()) {
        answerStatus = answerReports(state, verdicts, answered);
        bool reportsWaiting = false;
        if (answerStatus == exitStatus::done) answerStatus = mailReports(inbox, mailed, reportsWaiting);
        // A delivery is worth a connection only when there is something to send. With no report
        // answered and none newly queued, a report mail left over from an earlier run is still
        // enough.
        if (answerStatus == exitStatus::done && (answered > 0 || reportsWaiting)) {
            // The delivery's session has a transcript of its own beside the fetch's.
            const std::string transcript = line.transcript.empty() ? "" : line.transcript + ".delivery";
            // Verification is always on here, whatever the command line says. A transcript named
            // "t.log" gives "t.log.delivery" for this session.
            switch (deliverUploads(DeliveryRequest{true, transcript})) {
                case DeliveryOutcome::delivered: break;
                case DeliveryOutcome::notConfigured: answerStatus = exitStatus::mailboxNotConfigured; break;
                case DeliveryOutcome::loginRefused: answerStatus = exitStatus::loginRefused; break;
                case DeliveryOutcome::messageRefused: answerStatus = exitStatus::messageRefused; break;
                case DeliveryOutcome::connectionLost: answerStatus = exitStatus::connectionLost; break;
                case DeliveryOutcome::verificationFailed: answerStatus = exitStatus::verificationFailed; break;
                case DeliveryOutcome::stationFailed: answerStatus = exitStatus::jobFailed; break;
            }
        }
    }

    const InboxCounts counts = countVerdicts(verdicts);
    char timing[32];
    std::snprintf(timing, sizeof timing, "%.1f", seconds);
    tell(std::to_string(counts.messages) + " fetched in " + timing + " s, " + std::to_string(fetched.passedOver.size()) +
         " passed over; " + std::to_string(counts.decoded) + " decoded whole, " + std::to_string(counts.incomplete) +
         " incomplete; " + std::to_string(counts.ownReports) + " reports for files this station sent" +
         (line.answer ? ", " + std::to_string(answered) + " answered" : "") + ", " +
         std::to_string(counts.otherReports) + " for others, not answered" +
         (line.answer ? "; " + std::to_string(mailed) + " error reports mailed back" : ""));
    // The endings are ranked: a broken fetch outranks a failed answer, which outranks undecoded
    // files. What came before the break has already been recorded and told. Without a local
    // failure, the login decides between a lost connection and a refused login.
    if (!fetched.stopped.empty()) {
        tell(fetched.stopped);
        if (fetched.stationFailed) return exitStatus::jobFailed;
        return fetched.loggedIn ? exitStatus::connectionLost : exitStatus::loginRefused;
    }
    if (answerStatus != exitStatus::done) return answerStatus;
    // One message passed over or one file of kind `notDecoded` is enough for status 15; files of
    // other kinds do not change the result.
    bool undecoded = !fetched.passedOver.empty();
    for (const MessageVerdict& message : verdicts) {
        for (const ReceivedFileVerdict& file : message.files)
            undecoded = undecoded || file.kind == ReceivedFileVerdict::Kind::notDecoded;
    }
    return undecoded ? exitStatus::fetchIncomplete : exitStatus::done;
}

}  // namespace kwikup
