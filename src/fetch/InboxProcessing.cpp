/*
 * Turns each fetched message into rows telling what became of the files it carried. 7plus first
 * takes them out into a directory made for that message; they are then moved into the inbox under
 * free names, and 7plus runs again there, once for each stem that gained a part or a correction.
 * The rows are the state the later steps share: checkReceivedReports completes those of error
 * reports, so it has to run before describeVerdicts and countVerdicts can tell the station's own
 * reports from others.
 */
#include "fetch/InboxProcessing.h"

#include "fetch/InboxFiles.h"
#include "fetch/SevenplusOutcome.h"
#include "platform/OwnedDescriptor.h"
#include "platform/processes/ChildProcess.h"
#include "platform/files/RegularFile.h"
#include "record/ReportCheck.h"
#include "station/StationFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

// What 7plus prints is read back up to this much, the end kept: its verdict comes last.
constexpr std::size_t mostOutputKept = 1 << 16;

// Takes the reason from errno, which therefore has to be still that of the failed call, or be set
// just before.
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// A file for a child's output that no name leads to.
int anonymousFileIn(const std::string& directory) {
    // Not every file system offers O_TMPFILE. The way round it makes a named file and unlinks it
    // at once, so that in both cases the space is given back when the descriptor closes.
    int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0) return descriptor;
    std::string pattern = directory + "/.7plus-out-XXXXXX";
    descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) fail(directory);
    ::unlink(pattern.c_str());
    return descriptor;
}

std::string endOfOutput(int descriptor) {
    const off_t size = ::lseek(descriptor, 0, SEEK_END);
    // With 100000 bytes printed, reading starts at 34464 and gives the last 65536; with 65536 or
    // fewer it starts at 0.
    const off_t start = size > static_cast<off_t>(mostOutputKept) ? size - static_cast<off_t>(mostOutputKept) : 0;
    std::string text(static_cast<std::size_t>(size - start), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t count = ::pread(descriptor, text.data() + got, text.size() - got, start + static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        // An error or an early end stops the reading without a throw; the text is then cut to the
        // bytes that came.
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    text.resize(got);
    return text;
}

struct SevenplusRun {
    int exitStatus = -1;
    std::string printed;
};

// Our 7plus with `arguments`, in `directory`, everything it prints kept for reading.
SevenplusRun runSevenplus(const InboxRun& run, const std::string& directory, std::vector<std::string> arguments) {
    OwnedDescriptor output(anonymousFileIn(run.inbox));
    ChildProgram program;
    program.path = run.sevenplus;
    program.arguments = std::move(arguments);
    // One open file for both streams, so that errors and ordinary output stand together in the
    // text read back.
    program.standardOutput = output.get();
    program.standardError = output.get();
    program.workingDirectory = directory;
    const ChildOutcome outcome = runChildProgram(program);
    // Only a program that could not be started throws. A nonzero exit status goes back to the
    // caller, which reads it together with the output as 7plus's verdict.
    if (outcome.startError != 0) {
        errno = outcome.startError;
        fail(run.sevenplus);
    }
    return {outcome.exitStatus, endOfOutput(output.get())};
}

// The regular files a directory holds, by name.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) fail(directory);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat status {};
        // lstat does not follow links, so a symbolic link is left out, as are directories, "." and
        // "..". An entry that cannot be looked at is passed over.
        if (::lstat((directory + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) names.push_back(name);
    }
    ::closedir(listing);
    // readdir promises no order; sorting makes the order of the rows, and which file gets which
    // numbered name, the same for the same files.
    std::sort(names.begin(), names.end());
    return names;
}

// Moves `from` to `to` unless something stands at `to`; whether it did.
bool moveWithoutReplacing(const std::string& from, const std::string& to) {
    // The kernel checks and renames in one step, so a name taken since the caller looked is still
    // not replaced. False means only that the name is taken; other failures throw.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // These two errors are how a file system or kernel without RENAME_NOREPLACE answers; any other
    // is a real failure to move.
    if (errno != EINVAL && errno != ENOSYS) fail(to);
    // A file system without the flag: a hard link fails as well on a name that is taken.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail(to);
    }
    ::unlink(from.c_str());
    return true;
}

// A directory of its own below the inbox, for one message's files, removed with them when it goes.
class TakingOutDirectory {
public:
    // mkdtemp writes the name it chose over the X's in path_ itself. Being below the inbox, the
    // directory normally shares its file system, which rename and link need.
    explicit TakingOutDirectory(const std::string& inbox) : path_(inbox + "/.taking-out-XXXXXX") {
        if (::mkdtemp(path_.data()) == nullptr) fail(inbox);
    }
    ~TakingOutDirectory() {
        // The form of remove_all that takes an error code is used since a destructor must not
        // throw, least of all while an exception from processMessage is passing through.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same directory a second time, perhaps while the other object still
    // uses it.
    TakingOutDirectory(const TakingOutDirectory&) = delete;
    TakingOutDirectory& operator=(const TakingOutDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What a stem of the 7plus files asks for once a message has brought files of it.
struct StemWork {
    bool parts = false;
    // The correction file that came, to be applied.
    std::string correction;
    // The part verdicts to replace by the outcome of decoding.
    std::vector<std::size_t> partVerdicts;
};

// Translates what 7plus reported into a row. `correction` matters only for a whole result; the
// stem serves as the name only when decoding failed and 7plus gave none.
ReceivedFileVerdict verdictOfDecoding(const SevenplusOutcome& outcome, const std::string& stem, bool correction) {
    ReceivedFileVerdict verdict;
    verdict.name = outcome.name;
    verdict.said = outcome.said;
    switch (outcome.result) {
        case SevenplusOutcome::Result::whole:
            verdict.kind = correction ? ReceivedFileVerdict::Kind::correctionApplied
                                      : ReceivedFileVerdict::Kind::decodedWhole;
            verdict.size = outcome.size;
            break;
        case SevenplusOutcome::Result::incomplete:
            verdict.kind = ReceivedFileVerdict::Kind::incomplete;
            verdict.linesMissing = outcome.linesMissing;
            // Built from the stem, not read from the output: stem "foo" gives "foo.err".
            verdict.reportMade = stem + ".err";
            break;
        case SevenplusOutcome::Result::waitingForParts:
            verdict.kind = ReceivedFileVerdict::Kind::waitingForParts;
            break;
        case SevenplusOutcome::Result::notWritten:
        case SevenplusOutcome::Result::failed:
            verdict.kind = ReceivedFileVerdict::Kind::notDecoded;
            if (verdict.name.empty()) verdict.name = stem;
            break;
    }
    return verdict;
}

// Works in two passes: first every file is placed in the inbox, then each stem is decoded once, so
// that all the parts a message brings are there before 7plus looks for them.
MessageVerdict processMessage(const InboxRun& run, const FetchedMessage& message) {
    MessageVerdict verdict{message, {}};
    TakingOutDirectory taking(run.inbox);
    // Run in the directory of its own, so that names chosen by the sender cannot meet files
    // already in the inbox.
    const SevenplusRun extraction =
        runSevenplus(run, taking.path(), {run.inbox + "/" + message.fileName, "-x"});
    std::vector<std::string> names = filesIn(taking.path());
    // 300 files are still taken; 301 give this single row. The files taken out go with the
    // directory on return, while the message stays in the inbox.
    if (names.size() > mostFilesOfAMessage) {
        ReceivedFileVerdict tooMany;
        tooMany.name = message.fileName;
        tooMany.said = "the message holds " + std::to_string(names.size()) + " 7plus files, more than " +
                       std::to_string(mostFilesOfAMessage) + ": none is taken";
        verdict.files.push_back(tooMany);
        return verdict;
    }
    // Blocks passed over (a name refused or taken) or a run that failed: 7plus says which.
    if (extraction.exitStatus != 0) {
        ReceivedFileVerdict passedOver;
        passedOver.name = message.fileName;
        passedOver.said = readSevenplusOutcome(extraction.exitStatus, extraction.printed).said;
        verdict.files.push_back(passedOver);
    }

    // Keyed by the stem exactly as written, so "FOO.p01" and "foo.p02" are two stems. The map's
    // order also fixes the order of decoding.
    std::map<std::string, StemWork> stems;
    // Asks the disk each time, so a file placed earlier in this loop counts as taken for the next.
    auto taken = [&](const std::string& name) { return hostEntryExists(run.inbox + "/" + name); };
    for (const std::string& name : names) {
        const ReceivedFile file = receivedFileOf(name);
        ReceivedFileVerdict received;
        received.name = name;
        const std::optional<std::string> place = freeReceivedName(name, taken);
        // Fails when no name is free, or when the one found was taken before the move. What is not
        // moved goes with the directory.
        if (!place || !moveWithoutReplacing(taking.path() + "/" + name, run.inbox + "/" + *place)) {
            received.kind = file.kind == ReceivedKind::part ? ReceivedFileVerdict::Kind::partHeld
                                                            : ReceivedFileVerdict::Kind::notDecoded;
            if (file.kind != ReceivedKind::part) received.said = "all its numbered names are taken: not taken";
            verdict.files.push_back(received);
            continue;
        }
        received.name = *place;
        switch (file.kind) {
            case ReceivedKind::part:
                received.kind = ReceivedFileVerdict::Kind::waitingForParts;
                stems[file.stem].parts = true;
                // The size before the push below is the index this row will get: with two rows
                // present it is 2. So no row may be removed or put in front until the outcomes are
                // merged.
                stems[file.stem].partVerdicts.push_back(verdict.files.size());
                break;
            case ReceivedKind::report: received.kind = ReceivedFileVerdict::Kind::errorReport; break;
            case ReceivedKind::correction:
                // Applied below; its verdict is the correction's outcome.
                stems[file.stem].correction = *place;
                // Continues the loop, not just the switch, so no row is pushed for the correction
                // file itself.
                continue;
            case ReceivedKind::other: received.kind = ReceivedFileVerdict::Kind::otherFile; break;
        }
        verdict.files.push_back(received);
    }

    std::vector<bool> superseded(verdict.files.size(), false);
    std::vector<ReceivedFileVerdict> outcomes;
    for (const auto& [stem, work] : stems) {
        const bool correcting = !work.correction.empty();
        // A correction is named by its file, parts by their stem alone. When a message brings both
        // for one stem, the one run with the correction serves for both.
        const SevenplusRun decoding = runSevenplus(run, run.inbox, {correcting ? work.correction : stem});
        ReceivedFileVerdict decoded =
            verdictOfDecoding(readSevenplusOutcome(decoding.exitStatus, decoding.printed), stem, correcting);
        // Parts that wait keep their own rows; any other outcome stands for them.
        if (decoded.kind == ReceivedFileVerdict::Kind::waitingForParts) continue;
        // If foo.p01 and foo.p02 hold rows 0 and 1 and complete the file, both rows go and one for
        // the decoded original comes at the end.
        for (const std::size_t at : work.partVerdicts) superseded[at] = true;
        outcomes.push_back(decoded);
    }
    std::vector<ReceivedFileVerdict> files;
    // Dropping rows only now keeps the stored indexes valid throughout the loop above.
    for (std::size_t at = 0; at < verdict.files.size(); ++at) {
        if (!superseded[at]) files.push_back(verdict.files[at]);
    }
    files.insert(files.end(), outcomes.begin(), outcomes.end());
    verdict.files = std::move(files);
    return verdict;
}

}  // namespace

std::vector<MessageVerdict> processInbox(const InboxRun& run, const std::vector<FetchedMessage>& messages) {
    std::vector<MessageVerdict> verdicts;
    // One after another, since a later message may bring the parts an earlier one lacks. The
    // earlier row still says it waits; the later message gets the decoded one.
    for (const FetchedMessage& message : messages) verdicts.push_back(processMessage(run, message));
    return verdicts;
}

void checkReceivedReports(std::vector<MessageVerdict>& verdicts, const std::string& inbox,
                          const std::vector<RecordEntry>& record) {
    for (MessageVerdict& message : verdicts) {
        for (ReceivedFileVerdict& file : message.files) {
            // The name in the row is the one the file got in the inbox, perhaps "foo.e01", so it
            // can be opened directly.
            if (file.kind != ReceivedFileVerdict::Kind::errorReport) continue;
            // A report is a few hundred bytes; a bound keeps a stranger's from being more.
            const std::string text = readRegularFile(inbox + "/" + file.name, (std::size_t{1} << 20) - 1).value_or("");
            const std::optional<ReportRequest> request = readReportRequest(text);
            // The row stays an error report with `ownUpload` false, and so is counted among the
            // other reports.
            if (!request) {
                file.said = "not a whole error report: its check sum or its form is damaged";
                continue;
            }
            file.reportFor = request->file;
            const ReportVerdict verdict = checkReportRequest(*request, record);
            // An upload in the verdict means the record knows the file as sent. `said` then sums
            // up the correction asked for; otherwise it holds the reason for refusing.
            file.ownUpload = verdict.upload.has_value();
            file.said = verdict.upload ? correctionSummary(*request, verdict.parts) : verdict.refusal;
        }
    }
}

namespace {

// A stranger's text as it may be shown on a terminal: control bytes as \xHH, so that no
// escape sequence in a subject or a name reaches the terminal.
}  // namespace

// Gives a heading line for each message and an indented line for each of its rows. A message
// without rows shows "plain text" in place of its subject.
std::vector<std::string> describeVerdicts(const std::vector<MessageVerdict>& verdicts) {
    using Kind = ReceivedFileVerdict::Kind;
    std::vector<std::string> lines;
    for (const MessageVerdict& message : verdicts) {
        lines.push_back("message " + std::to_string(message.message.number) + " from " + sevenplus::shownName(message.message.from) +
                        " (" + message.message.fileName + "): " +
                        (message.isPlainText() ? "plain text" : sevenplus::shownName(message.message.subject)));
        for (const ReceivedFileVerdict& file : message.files) {
            std::string line = "  " + sevenplus::shownName(file.name) + ": ";
            // Without a default, a compiler that warns about switches can point here when Kind
            // gains a value.
            switch (file.kind) {
                case Kind::decodedWhole: line += "decoded whole, " + std::to_string(file.size) + " bytes"; break;
                case Kind::correctionApplied:
                    line += "correction applied, whole: " + std::to_string(file.size) + " bytes";
                    break;
                case Kind::incomplete:
                    line += "incomplete, " + std::to_string(file.linesMissing) + " lines missing; error report " +
                            file.reportMade + " made";
                    break;
                case Kind::waitingForParts: line += "part held, waiting for the other parts"; break;
                case Kind::partHeld: line += "part held already: this copy is not taken"; break;
                case Kind::errorReport:
                    line += file.ownUpload ? "error report for " + sevenplus::shownName(file.reportFor) +
                                                 ", which this station sent (" + sevenplus::shownName(file.said) + ")"
                                           : "error report, not for a file this station sent: " + sevenplus::shownName(file.said);
                    break;
                case Kind::otherFile: line += "file carried by the message"; break;
                case Kind::notDecoded: line += "not taken: " + sevenplus::shownName(file.said); break;
            }
            lines.push_back(line);
        }
    }
    return lines;
}

// Counts rows, not distinct originals: a file incomplete after one message and whole after a later
// one adds to both counts. Parts, other files and those not taken add to none.
InboxCounts countVerdicts(const std::vector<MessageVerdict>& verdicts) {
    using Kind = ReceivedFileVerdict::Kind;
    InboxCounts counts;
    counts.messages = verdicts.size();
    for (const MessageVerdict& message : verdicts) {
        for (const ReceivedFileVerdict& file : message.files) {
            if (file.kind == Kind::decodedWhole || file.kind == Kind::correctionApplied) ++counts.decoded;
            if (file.kind == Kind::incomplete) ++counts.incomplete;
            // The conditional yields the counter itself, so the increment lands on the one chosen.
            if (file.kind == Kind::errorReport) ++(file.ownUpload ? counts.ownReports : counts.otherReports);
        }
    }
    return counts;
}

}  // namespace kwikup
