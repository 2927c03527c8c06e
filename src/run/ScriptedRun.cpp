#include "run/ScriptedRun.h"

#include "command/CommandRunner.h"
#include "console/Console.h"
#include "console/LineInput.h"
#include "definition/ConfigurationDialogue.h"
#include "definition/DefinitionFile.h"
#include "definition/MailboxLines.h"
#include "files/TextFile.h"
#include "ground/FailureMessages.h"
#include "ground/RunFailure.h"
#include "job/DerivedNames.h"
#include "job/JobQuestions.h"
#include "job/JobRun.h"
#include "job/StationRecord.h"
#include "platform/Cp437.h"
#include "platform/Locale.h"
#include "platform/OwnedDescriptor.h"
#include "platform/WholeWrite.h"
#include "platform/files/DosPath.h"
#include "platform/files/RegularFile.h"
#include "platform/terminal/TerminalDevice.h"
#include "run/RunSequence.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <variant>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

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

// Whether `bytes` are one character in UTF-8, in its shortest form.
bool isUtf8Character(std::string_view bytes) {
    std::string utf8;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    char32_t codePoint = lead & (0x7f >> bytes.size());
    for (char byte : bytes.substr(1)) {
        if ((static_cast<unsigned char>(byte) & 0xc0) != 0x80) return false;
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(byte) & 0x3f);
    }
    appendUtf8(utf8, codePoint);
    return utf8 == bytes;
}

// The first character of a UTF-8 value that the keyboard refuses, as it was given (bytes
// that are no UTF-8 shown in hexadecimal).
std::string firstRefusedCharacter(std::string_view value) {
    for (std::size_t at = 0; at < value.size();) {
        const auto lead = static_cast<unsigned char>(value[at]);
        std::size_t length = lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        length = std::min(length, value.size() - at);
        const std::string_view character = value.substr(at, length);
        if (!typedText(character, true)) {
            if (lead >= 0xc0 && isUtf8Character(character)) return "'" + std::string(character) + "'";
            std::string hex = "the bytes";
            for (char byte : character) {
                constexpr std::string_view digits = "0123456789ABCDEF";
                const auto code = static_cast<unsigned char>(byte);
                hex += std::string(" ") + digits[code >> 4] + digits[code & 15];
            }
            return hex;
        }
        at += length;
    }
    return "a character";
}

// Why a value could not have been typed at the question, if it could not; `typed` is the
// value as the keyboard would have typed it, nothing when the keyboard refuses a character.
std::optional<std::string> typingRefusal(std::string_view value, const std::optional<std::string>& typed) {
    // Checked before the conversion, which would take a control sequence for a key.
    for (char character : value) {
        const auto code = static_cast<unsigned char>(character);
        if (code < 32 || code == 127) return "a control character cannot be typed into an answer";
    }
    // Refused, as the screen refuses it with a bell: left out, it would name another file.
    if (!typed)
        return firstRefusedCharacter(value) + " cannot be typed into an answer: code page 437, which the mailbox, the "
               "batch and the DOS names use, has no such character";
    if (typed->size() > maximumLineLength) return "an answer holds at most 255 characters";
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
        const std::optional<std::string> typed = typedText(*value, utf8);
        if (std::optional<std::string> refusal = typingRefusal(*value, typed)) {
            tell(option + ": " + *refusal);
            return exitStatus::answerRefused;
        }
        *value = *typed;
    }
    return line;
}

std::optional<int> refuseAnswers(const RunState& state, const CommandLine& line) {
    if (std::optional<std::string> warning = templateLineRefusal(line.destination)) {
        tell("--to: " + *warning);
        return exitStatus::answerRefused;
    }
    if (std::optional<std::string> warning = refusalOfFileToSend(line.fileName, state.partSize)) {
        tell("--file: " + *warning);
        return exitStatus::answerRefused;
    }
    if (std::optional<std::string> warning = refusalOfChosenParts(state.chosenParts, line.fileName, state.partSize)) {
        tell("--parts: " + *warning);
        return exitStatus::answerRefused;
    }
    if (std::optional<std::string> warning = descriptionRefusal(line.description)) {
        tell("--description: " + *warning);
        return exitStatus::answerRefused;
    }
    if (const std::optional<std::string> cut = cutNameOfFileToSend(line.fileName))
        tell("--file: the 7plus header carries 60 characters: the receiver gets the name '" + *cut + "'");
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
    const std::optional<std::string> path = findExistingHostPath(name);
    return path ? readRegularFile(*path) : std::nullopt;
}

// tsthost.in holds this run's upload when the batch has made it anew, of something and this
// run's info mail behind it.
bool holdsThisUpload(const std::optional<FileIdentity>& before, const std::string& infoMail) {
    std::optional<FileIdentity> after = identityOf("tsthost.in");
    if (!after || (before && *before == *after)) return false;
    std::optional<std::string> upload = contentOf("tsthost.in");
    return upload && upload->size() > infoMail.size() && upload->ends_with(infoMail);
}

// The batch's messages as a log takes them: the lines it writes for the screen lose their
// margin of ten blanks.
void passOnBatchOutput(int output) {
    std::string text;
    char buffer[4096];
    ::lseek(output, 0, SEEK_SET);
    for (;;) {
        const ssize_t count = ::read(output, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    constexpr std::string_view margin = "          KWIKUP";
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        std::string_view line = std::string_view(text).substr(at, end - at);
        if (line.starts_with(margin)) line.remove_prefix(margin.size() - 6);
        shown += line;
        at = end;
    }
    writeWhole(STDOUT_FILENO, shown);
}

// At least this long on the air: eight bits a byte, the frames' own bits left out.
std::string airtime(std::uint64_t bytes, int baud) {
    const std::uint64_t seconds = (bytes * 8 + static_cast<std::uint64_t>(baud) - 1) / static_cast<std::uint64_t>(baud);
    if (seconds < 60) return std::to_string(seconds) + " s";
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

// One line on what the upload holds and costs on the air.
std::string uploadSummary(const std::string& upload, std::size_t infoMailSize) {
    // Each part, and each correction, begins with a line " go_...".
    std::size_t parts = 0;
    const std::string_view messages = std::string_view(upload).substr(0, upload.size() - infoMailSize);
    for (std::size_t at = 0; at != std::string_view::npos && at < messages.size();) {
        if (messages.substr(at).starts_with(" go_")) ++parts;
        at = messages.find('\n', at);
        if (at != std::string_view::npos) ++at;
    }
    return std::to_string(parts) + (parts == 1 ? " part" : " parts") + " and the info mail in tsthost.in, " +
           std::to_string(upload.size()) + " bytes: at least " + airtime(upload.size(), 1200) +
           " on the air at 1200 baud, " + airtime(upload.size(), 9600) + " at 9600 baud\n";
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
        for (const std::string& footer : *line.footerLines) {
            if (std::optional<std::string> warning = templateLineRefusal(footer)) {
                tell("--configure: " + *warning);
                return exitStatus::answerRefused;
            }
        }
        state.definitionLines.slot(6) = (*line.footerLines)[0];
        state.definitionLines.slot(7) = (*line.footerLines)[1];
        if (auto failure = trapFailure([&] { writeFreshDefinitionFile(state); })) {
            tell(failureDescription("format.def could not be written", *failure));
            return exitStatus::jobFailed;
        }
        if (line.action == CommandLine::Action::configure) return exitStatus::done;
    }
    if (auto failure = trapFailure([&] { readDefinitionFile(state); })) {
        const std::optional<std::string> path = findExistingHostPath("format.def");
        if (const std::optional<std::string> kind = path ? irregularEntryKind(*path) : std::nullopt) {
            tell("format.def is " + *kind + ", not a file; remove it and configure with F2 or --configure LINE1 LINE2");
        } else {
            tell("format.def is missing or not whole (" + std::string(failureText(failure->failureNumber)) +
                 "); configure with F2 or --configure LINE1 LINE2");
        }
        return exitStatus::notConfigured;
    }
    if (std::optional<std::string> warning = definitionLinesRefusal(state.definitionLines)) {
        tell(*warning + "; configure with F2 or --configure LINE1 LINE2");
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
    // Kept in memory until the batch ends, so that its lines can lose their margin.
    const OwnedDescriptor batchOutputFile(::memfd_create("kwikup-batch-output", MFD_CLOEXEC));
    const int batchOutput = batchOutputFile.get();
    const auto failure = trapFailure([&] {
        batchStatus = carryOutEncodingBatch(state, batchOutput);
        removeEncodingBatch(state);
    });
    if (batchOutput >= 0) passOnBatchOutput(batchOutput);
    if (failure) {
        const std::string interpreter = findInterpreter(environ);
        if (!hostEntryExists(interpreter)) {
            tell("the command interpreter that COMSPEC names, '" + interpreter + "', was not found");
        } else {
            tell(failureDescription("the command interpreter that COMSPEC names, '" + interpreter +
                                        "', could not be started",
                                    *failure));
        }
        return exitStatus::jobFailed;
    }
    if (batchStatus != 0 || !infoMail || !holdsThisUpload(before, *infoMail)) return exitStatus::codingFailed;
    if (!recordJob(state)) {
        tell(recordFailureText());
        return exitStatus::jobFailed;
    }
    if (state.answeredReport) tell(correctionCodedText(*state.answeredReport));
    if (const std::optional<std::string> upload = contentOf("tsthost.in"))
        writeWhole(STDOUT_FILENO, uploadSummary(*upload, infoMail->size()));
    return exitStatus::done;
}

}  // namespace kwikup
