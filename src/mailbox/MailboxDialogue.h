#pragma once

#include "mailbox/MailboxKind.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// The dialogue with a mailbox, as a state machine: what the mailbox sends goes in
// (`receive`, `fellSilent`, `linkEnded`), what to send and what happened come out
// (`takeOutput`, `takeEvents`). It knows neither the link nor the time: the caller reads
// with a deadline and says when the mailbox fell silent. It sends a line only when the
// mailbox has asked for it, and stops at the first refusal or question it does not know.
//
// A login answers the call-sign and password prompts and a first login's questions; then,
// at each command prompt, the caller may send a message (command, title, text and the
// end line, each on its question), send a command and collect its answer up to the next
// prompt, or log out.

// The station as it logs in.
struct StationLogin {
    std::string call;
    // Empty when none is configured: a password prompt then stops the login.
    std::string password;
    // The answers to a first login's questions, in the table's order: name, town, home
    // mailbox, ZIP code. An empty answer stops the login at its question.
    std::array<std::string, 4> firstLoginAnswers;
};

struct MessageToSend {
    std::string command;
    std::string title;
    std::vector<std::string> text;
};

struct Acknowledgement {
    std::string word;  // "Mid:" or "Bid:"
    std::string id;    // 105_DB0TST
    long long number = 0;
    long long size = 0;
    // Taken but held back by the mailbox: no number, nothing to read back yet.
    bool held = false;
};

struct DialogueEvent {
    enum class Kind {
        loggedIn,
        // The send command was answered with the title question, the title with the text one.
        askedForTitle,
        askedForText,
        stored,
        answered,
        refused,
        loginRefused,
        // A question the station cannot answer: not in the table, or with no answer configured.
        question,
        // Nothing came while something was awaited.
        silent,
        loggedOut,
        linkLost,
    };
    Kind kind;
    // What the mailbox said: the refusal, the question, the last line before silence; for
    // an answer, the first refusal in it, if any.
    std::string line;
    // For a known question without an answer: what the configuration lacks.
    std::string what;
    Acknowledgement acknowledgement;
    // The answer to a command, its lines without line ends.
    std::vector<std::string> lines;
    bool truncated = false;
};

// A piece to send; a secret one (the password) is never shown or logged.
struct Outgoing {
    std::string bytes;
    bool secret = false;
};

class MailboxDialogue {
public:
    // Lines longer than this are cut; an answer longer than `answerLimit` bytes is cut.
    static constexpr std::size_t lineLimit = 8192;
    static constexpr std::size_t answerLimit = 16 << 20;

    MailboxDialogue(const MailboxKind& kind, StationLogin login);

    void receive(std::string_view bytes);
    // The mailbox sent nothing for as long as the caller waits.
    void fellSilent();
    void linkEnded();

    // At the command prompt only; false when the dialogue is not there.
    bool sendMessage(const MessageToSend& message);
    bool sendCommand(std::string_view command);
    bool logOut();

    bool atPrompt() const { return step_ == Step::atPrompt; }
    // Nothing more will be sent: logged out, refused, silent or cut.
    bool stopped() const { return step_ == Step::stopped || step_ == Step::ended; }
    bool ended() const { return step_ == Step::ended; }

    std::vector<Outgoing> takeOutput();
    std::vector<DialogueEvent> takeEvents();

private:
    enum class Step {
        awaitingCallPrompt,
        loggingIn,
        atPrompt,
        awaitingTitleQuestion,
        awaitingTextQuestion,
        awaitingAcknowledgement,
        awaitingPrompt,
        collectingAnswer,
        loggingOut,
        stopped,
        ended,
    };

    void takeLine(std::string_view line, bool complete);
    void takeLoginLine(std::string_view line);
    void takeMessageLine(std::string_view line);
    void takeAnswerLine(std::string_view line);
    bool isPromptOrQuestion(std::string_view line) const;
    void send(std::string_view line, bool secret = false);
    void emit(DialogueEvent::Kind kind, std::string line = {});
    void refuse(std::string_view line);

    const MailboxKind& kind_;
    StationLogin login_;
    Step step_ = Step::awaitingCallPrompt;
    MessageToSend message_;
    bool passwordSent_ = false;
    // The line being received.
    std::string partial_;
    bool lastWasCr_ = false;
    std::string lastLine_;
    std::vector<std::string> answer_;
    std::size_t answerBytes_ = 0;
    bool answerTruncated_ = false;
    std::string answerRefusal_;
    std::vector<Outgoing> output_;
    std::vector<DialogueEvent> events_;
};

// Reads an acknowledgement line ("Mid: 105_DB0TST  Size: 113 bytes"); nothing when the
// line is none.
bool parseAcknowledgement(const MailboxKind& kind, std::string_view line, Acknowledgement& acknowledgement);

}  // namespace kwikup
