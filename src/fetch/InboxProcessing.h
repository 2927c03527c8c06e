#pragma once

#include "record/UploadRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// Taking the 7plus files out of the messages fetched into the inbox and decoding them, with
// our 7plus. Every file comes out under the received-name rules of 7plus; a part already
// held is never replaced by a later copy; nothing fetched is run.
namespace kwikup {

// One message saved in the inbox.
struct FetchedMessage {
    std::uint64_t number = 0;
    // Its file in the inbox.
    std::string fileName;
    // Its sender and subject, as the mailbox listed them.
    std::string from;
    std::string subject;
};

// What became of one file that a message brought.
struct ReceivedFileVerdict {
    enum class Kind {
        // The original is whole in the inbox: `name`, `size` bytes.
        decodedWhole,
        // A correction completed it: `name`, `size` bytes.
        correctionApplied,
        // `linesMissing` lines of `name` are missing; 7plus wrote the error report `reportMade`.
        incomplete,
        // `name` is a part, held until the others come.
        waitingForParts,
        // The part `name` was held already: this copy is not taken (it stays in the message).
        partHeld,
        // `name` is a 7plus error report: for an upload of this station when `ownUpload`
        // (the file it asks for in `reportFor`), otherwise `said` says why not.
        errorReport,
        // `name` is another file the message carried (an info file).
        otherFile,
        // 7plus did not decode or take the files out: `said` says why.
        notDecoded,
    };
    Kind kind = Kind::notDecoded;
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t linesMissing = 0;
    std::string reportMade;
    std::string said;
    bool ownUpload = false;
    std::string reportFor;
};

struct MessageVerdict {
    FetchedMessage message;
    std::vector<ReceivedFileVerdict> files;

    // A message that brought no 7plus file: plain text.
    bool isPlainText() const { return files.empty(); }
};

struct InboxRun {
    // The inbox's host path.
    std::string inbox;
    // The 7plus program's host path.
    std::string sevenplus;
};

// The most files one message may bring; a message that holds more is left as it is.
inline constexpr std::size_t mostFilesOfAMessage = 300;

// Takes the files out of each message, in the order given, and decodes or completes every
// original they bring more of. Throws std::system_error when the inbox cannot be worked in.
std::vector<MessageVerdict> processInbox(const InboxRun& run, const std::vector<FetchedMessage>& messages);

// Looks each error report of `verdicts` up in the station's record: only one for a file the
// station sent, with that upload's size and time, is its own to answer.
void checkReceivedReports(std::vector<MessageVerdict>& verdicts, const std::string& inbox,
                          const std::vector<RecordEntry>& record);

// What the verdicts come to for the operator: a line per file, under a line per message.
std::vector<std::string> describeVerdicts(const std::vector<MessageVerdict>& verdicts);

struct InboxCounts {
    std::size_t messages = 0;
    std::size_t decoded = 0;
    std::size_t incomplete = 0;
    std::size_t ownReports = 0;
    std::size_t otherReports = 0;
};
InboxCounts countVerdicts(const std::vector<MessageVerdict>& verdicts);

}  // namespace kwikup
