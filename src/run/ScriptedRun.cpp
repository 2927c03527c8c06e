#include "run/ScriptedRun.h"

#include "console/Console.h"
#include "console/LineInput.h"
#include "definition/ConfigurationDialogue.h"
#include "definition/DefinitionFile.h"
#include "files/TextFile.h"
#include "ground/FailureMessages.h"
#include "ground/RunFailure.h"
#include "job/DerivedNames.h"
#include "job/JobQuestions.h"
#include "job/JobRun.h"
#include "job/StationRecord.h"
#include "platform/DosPath.h"
#include "platform/Locale.h"
#include "platform/RegularFile.h"
#include "platform/TerminalDevice.h"
#include "platform/WholeWrite.h"
#include "run/RunSequence.h"

#include <cerrno>
#include <functional>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

// A console that shows nothing and has no keyboard. The job's steps are the screen run's,
// and they hand the console to the command interpreter and take it back; here there is
// nothing to hand over, and the terminal, if there is one, stays as the caller has it.
class BlindDevice : public ConsoleDevice {
public:
    void show(const ScreenFrame&, const CursorView&) override {}
    void scrollRowsUp(int, int, std::uint8_t) override {}
    void ringBell() override {}
    bool keyboardIsTerminal() const override { return false; }
    void collectKeys(std::deque<Key>&) override {}
    bool keyboardEnded() const override { return true; }
    void waitForKey(std::optional<std::uint64_t>) override {}
    void discardTypeAhead() override {}
    std::uint64_t ticks() override { return 0; }
    bool standardOutputIsConsole() const override { return false; }
    void writeStandardOutput(std::string_view, const CursorView&, std::uint8_t) override {}
    void handOver(const CursorView&) override {}
    std::optional<CursorView> takeBack() override { return std::nullopt; }
    void release(const CursorView&) override {}
};

void tell(std::string_view text) { writeWhole(STDERR_FILENO, "kwikup: " + std::string(text) + "\n"); }

// What failed, for the operator: the operation names inside the program mean nothing to them.
std::string failureDescription(std::string_view what, const RunFailure& failure) {
    return std::string(what) + ": " + std::string(failureText(failure.failureNumber));
}

// Runs one step of the job and gives the RunFailure that ends it, if one does: the scripted
// run's failure trap, which tells instead of showing.
std::optional<RunFailure> trapFailure(const std::function<void()>& step) {
    try {
        step();
    } catch (const RunFailure& failure) {
        textFile().closeAll();
        return failure;
    }
    return std::nullopt;
}

// Why a value could not have been typed at the question, if it could not; `typed` is the
// value as the keyboard would have typed it.
std::optional<std::string> typingRefusal(std::string_view value, std::string_view typed) {
    // Checked before the conversion, which would take a control sequence for a key.
    for (char character : value) {
        const auto code = static_cast<unsigned char>(character);
        if (code < 32 || code == 127) return "a control character cannot be typed into an answer";
    }
    if (typed.size() > maximumLineLength) return "an answer holds at most 255 characters";
    return std::nullopt;
}

// The values of the command line as the keyboard would have typed them, or the exit status
// of a value that could not have been typed.
std::variant<CommandLine, int> typedValues(CommandLine line) {
    const bool utf8 = localeIsUtf8();
    std::vector<std::pair<std::string, std::string*>> values = {
        {"--to", &line.destination}, {"--file", &line.fileName}, {"--description", &line.description}};
    if (line.footerLines) {
        for (std::string& footer : *line.footerLines) values.emplace_back("--configure", &footer);
    }
    for (const auto& [option, value] : values) {
        const std::string typed = typedText(*value, utf8);
        if (std::optional<std::string> refusal = typingRefusal(*value, typed)) {
            tell(option + ": " + *refusal);
            return exitStatus::answerRefused;
        }
        *value = typed;
    }
    return line;
}

std::optional<int> refuseAnswers(const RunState& state, const CommandLine& line) {
    if (std::optional<std::string> warning = refusalOfFileToSend(line.fileName, state.partSize)) {
        tell("--file: " + *warning);
        return exitStatus::answerRefused;
    }
    if (std::optional<std::string> warning = descriptionRefusal(line.description)) {
        tell("--description: " + *warning);
        return exitStatus::answerRefused;
    }
    // The one answer that the questions take and the job then cannot: refused here before
    // any job file is written.
    RunState named = state;
    named.fileName = line.fileName;
    if (trapFailure([&] {
            deriveBaseName(named);
            deriveUploadName(named);
        })) {
        tell("--file: the bare name '" + named.baseName + "' has fewer than four characters");
        return exitStatus::answerRefused;
    }
    return std::nullopt;
}

// Which file a name is, to tell a file made anew from the one that was there.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed {};

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::optional<FileIdentity> identityOf(std::string_view name) {
    std::optional<std::string> path = findExistingHostPath(name);
    struct stat status {};
    if (!path || ::stat(path->c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, status.st_ctim};
}

std::optional<std::string> contentOf(std::string_view name) {
    std::optional<std::string> path = findExistingHostPath(name);
    int descriptor = path ? openRegularFileForReading(*path) : -1;
    if (descriptor < 0) return std::nullopt;
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return content;
}

// tsthost.in holds this run's upload when the batch has made it anew, of something and this
// run's info mail behind it.
bool holdsThisUpload(const std::optional<FileIdentity>& before, const std::string& infoMail) {
    std::optional<FileIdentity> after = identityOf("tsthost.in");
    if (!after || (before && *before == *after)) return false;
    std::optional<std::string> upload = contentOf("tsthost.in");
    return upload && upload->size() > infoMail.size() && upload->ends_with(infoMail);
}

}  // namespace

int runScripted(RunState& state, const CommandLine& given) {
    BlindDevice device;
    Console blind(device);
    ConsoleInstallation installation(blind);

    std::variant<CommandLine, int> typed = typedValues(given);
    if (const int* status = std::get_if<int>(&typed)) return *status;
    const CommandLine& line = std::get<CommandLine>(typed);
    if (line.footerLines) {
        state.definitionLines.slot(6) = (*line.footerLines)[0];
        state.definitionLines.slot(7) = (*line.footerLines)[1];
        if (auto failure = trapFailure([&] { writeFreshDefinitionFile(state); })) {
            tell(failureDescription("format.def could not be written", *failure));
            return exitStatus::jobFailed;
        }
        if (line.action == CommandLine::Action::configure) return exitStatus::done;
    }
    if (auto failure = trapFailure([&] { readDefinitionFile(state); })) {
        tell("format.def is missing or not whole (" + std::string(failureText(failure->failureNumber)) +
             "); configure with F2 or --configure LINE1 LINE2");
        return exitStatus::notConfigured;
    }
    if (std::optional<int> status = refuseAnswers(state, line)) return *status;
    state.destination() = line.destination;
    state.fileName = line.fileName;
    state.description = line.description;

    const std::optional<FileIdentity> before = identityOf("tsthost.in");
    if (auto failure = trapFailure([&] { writeJobFiles(state); })) {
        tell(failureDescription("the job files could not be written", *failure));
        return exitStatus::jobFailed;
    }
    const std::optional<std::string> infoMail = contentOf("dummy2.txt");
    if (const std::string notice = lookalikeNotice(); !notice.empty()) tell(notice);
    int batchStatus = 0;
    if (auto failure = trapFailure([&] {
            batchStatus = carryOutEncodingBatch(state);
            removeEncodingBatch(state);
        })) {
        tell(failureDescription("the command interpreter that COMSPEC names could not be started", *failure));
        return exitStatus::jobFailed;
    }
    if (batchStatus != 0 || !infoMail || !holdsThisUpload(before, *infoMail)) return exitStatus::codingFailed;
    if (!recordJob(state)) {
        tell(recordFailureText());
        return exitStatus::jobFailed;
    }
    if (state.answeredReport) tell(correctionCodedText(*state.answeredReport));
    return exitStatus::done;
}

}  // namespace kwikup
