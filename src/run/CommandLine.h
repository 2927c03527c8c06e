#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kwikup {

// How the program ends, for scripts: one status per ending.
namespace exitStatus {
inline constexpr int done = 0;
inline constexpr int codingFailed = 1;
inline constexpr int usage = 2;
inline constexpr int answerRefused = 3;
inline constexpr int notConfigured = 4;
inline constexpr int alreadyRunning = 5;
inline constexpr int terminalTooSmall = 6;
inline constexpr int jobFailed = 7;
// --deliver
inline constexpr int mailboxNotConfigured = 10;
inline constexpr int loginRefused = 11;
inline constexpr int messageRefused = 12;
inline constexpr int connectionLost = 13;
inline constexpr int verificationFailed = 14;
// --fetch: a message was passed over, or 7plus could not decode what came.
inline constexpr int fetchIncomplete = 15;
}  // namespace exitStatus

// A command line the program does not take; the text says why, in one line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    enum class Action { screenRun, scriptedRun, configure, help, version, deliver, listQueue, configureMailbox, fetch };
    Action action = Action::screenRun;
    // The three answers of a scripted run, as given.
    std::string destination;
    std::string fileName;
    std::string description;
    // --configure: the two footer lines; with the answers, the scripted run follows.
    std::optional<std::array<std::string, 2>> footerLines;
    std::optional<int> partSize;
    std::string chosenParts;
    // The mailbox settings to keep (key, value), for this station or for every station.
    std::vector<std::pair<std::string, std::string>> mailboxChanges;
    bool forEveryStation = false;
    bool deliver = false;
    bool listQueue = false;
    bool verify = true;
    std::string transcript;
    // --fetch, and what goes with it.
    bool fetch = false;
    bool killFetched = false;
    bool answer = false;
    std::optional<std::uint64_t> largestMessage;
};

// Reads the words behind the program's name; raises UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& words);

// The usage lines, as a wrong command line gets them.
extern const std::string_view usageText;
// The usage and options, as --help shows them.
std::string helpText();
// The program, its version and its licence, as --version shows them.
std::string versionText();

// A value from the command line as the keyboard would have typed it: in a UTF-8 locale its
// characters as their code page 437 codes, otherwise its bytes. Nothing when it holds a
// character that the keyboard refuses (one CP437 lacks, or bytes that are no UTF-8).
std::optional<std::string> typedText(std::string_view value, bool utf8);

}  // namespace kwikup
