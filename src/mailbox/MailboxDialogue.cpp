/*
 * Turns the byte stream of a mailbox into lines and answers them from a table of patterns.
 * receive() cuts the lines and hands them to takeLine(), which picks a handler by step_; the
 * handlers queue bytes in output_ and reports in events_ and move step_ on. Nothing is written to
 * a link here: the caller empties both queues with takeOutput() and takeEvents(). sendMessage(),
 * sendCommand() and logOut() work only at the command prompt, so each exchange has to run back to
 * the prompt before the next one starts.
 */
#include "mailbox/MailboxDialogue.h"

#include <charconv>
#include <utility>

namespace kwikup {

namespace {

// The whole of the text has to be a number: "113" gives 113, while "113b" fails because parsing
// stops before the end. Fifteen characters at most always fit a long long.
bool readNumber(std::string_view text, long long& number) {
    if (text.empty() || text.size() > 15) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// The first blank-separated word of `text`, taken off it.
std::string_view takeWord(std::string_view& text) {
    text = trimmedLine(text);
    const std::size_t blank = text.find_first_of(" \t");
    const std::string_view word = text.substr(0, blank);
    // The blank itself stays at the front of `text`; the next call trims it. Once the text is used
    // up, further calls return an empty word.
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank);
    return word;
}

}  // namespace

// "Mid: 105_DB0TST  Size: 113 bytes" is read word by word: "Mid:" is listed, the id is
// "105_DB0TST", "Size:" must follow, then 113. What comes after the size is ignored.
// `acknowledgement` is written only when everything fits, so on false it keeps its old value.
bool parseAcknowledgement(const MailboxKind& kind, std::string_view line, Acknowledgement& acknowledgement) {
    std::string_view rest = trimmedLine(line);
    const std::string_view word = takeWord(rest);
    bool known = false;
    for (const std::string& listed : kind.acknowledgementWords) known = known || word == listed;
    if (!known) return false;
    const std::string_view id = takeWord(rest);
    if (takeWord(rest) != kind.sizeWord) return false;
    long long size = 0;
    long long number = 0;
    if (!readNumber(takeWord(rest), size)) return false;
    // The number is the part of the id before '_', here 105. An id without '_' is taken whole and
    // then has to be all number.
    if (!readNumber(id.substr(0, id.find('_')), number)) return false;
    acknowledgement = Acknowledgement{std::string(word), std::string(id), number, size, false};
    return true;
}

// Only a reference to the table is kept, so the table has to outlive the dialogue.
MailboxDialogue::MailboxDialogue(const MailboxKind& kind, StationLogin login) : kind_(kind), login_(std::move(login)) {}

// A line may arrive in pieces over several calls; partial_ and lastWasCr_ carry the state between
// them. Whatever follows the line that ended the dialogue is dropped.
void MailboxDialogue::receive(std::string_view bytes) {
    // The length is given because the string would otherwise end at its NUL and that byte would
    // not be searched for.
    static constexpr std::string_view special("\r\n\0", 3);
    while (!bytes.empty() && step_ != Step::ended) {
        const std::size_t stop = bytes.find_first_of(special);
        const std::string_view run = bytes.substr(0, stop);
        // Bytes beyond lineLimit are dropped, but the scan still goes on to the line end, so the
        // rest of a long line is not mistaken for a new one.
        if (partial_.size() < lineLimit) partial_.append(run.substr(0, lineLimit - partial_.size()));
        if (!run.empty()) lastWasCr_ = false;
        if (stop == std::string_view::npos) break;
        const char byte = bytes[stop];
        bytes.remove_prefix(stop + 1);
        // Telnet's CR NUL and other padding.
        if (byte == '\0') continue;
        // CR, LF and CR LF each end one line, also when CR and LF come in separate calls:
        // "a\r\n\r\n" gives "a" and one empty line. A NUL leaves lastWasCr_ alone, so CR NUL LF is
        // still a single line end.
        if (byte == '\n' && lastWasCr_) {
            lastWasCr_ = false;
            continue;
        }
        lastWasCr_ = byte == '\r';
        takeLine(partial_, true);
        partial_.clear();
    }
    // Prompts and questions come without a line end: a line that stops here may be one.
    // What follows it is a line of its own.
    if (!partial_.empty() && isPromptOrQuestion(partial_)) {
        // partial_ is emptied first, so that fellSilent() does not later report an answered prompt
        // as an open question.
        const std::string prompt = std::exchange(partial_, {});
        takeLine(prompt, false);
    }
}

// Tests the patterns of every step, whatever step_ is. Ordinary refusals, farewells and
// acknowledgements are not among them and so wait for their line end; login refusals are, since
// one may be a question left open on its line.
bool MailboxDialogue::isPromptOrQuestion(std::string_view line) const {
    if (matchesAny(line, kind_.callPrompts) || matchesAny(line, kind_.passwordPrompts) ||
        matchesAny(line, kind_.commandPrompts) || matchesAny(line, kind_.titleQuestions) ||
        matchesAny(line, kind_.textQuestions) || matchesAny(line, kind_.loginRefusals))
        return true;
    for (const auto& question : kind_.firstLoginQuestions) {
        if (matchesPattern(line, question.pattern)) return true;
    }
    for (const auto& question : kind_.refusingQuestions) {
        if (matchesPattern(line, question.pattern)) return true;
    }
    return false;
}

// `complete` is false for a prompt that was taken without its line end; such a line is not
// remembered in lastLine_.
void MailboxDialogue::takeLine(std::string_view line, bool complete) {
    switch (step_) {
    case Step::awaitingCallPrompt:
    case Step::loggingIn:
        takeLoginLine(line);
        break;
    case Step::awaitingTitleQuestion:
    case Step::awaitingTextQuestion:
    case Step::awaitingAcknowledgement:
    case Step::awaitingPrompt:
        takeMessageLine(line);
        break;
    case Step::collectingAnswer:
        takeAnswerLine(line);
        break;
    case Step::loggingOut:
        if (matchesAny(line, kind_.farewells)) {
            emit(DialogueEvent::Kind::loggedOut, std::string(line));
            step_ = Step::ended;
        }
        break;
    case Step::atPrompt:
    case Step::stopped:
    case Step::ended:
        break;
    }
    // Set after the handler has run, so a handler that reports lastLine_ gives the line before the
    // current one, which is where a mailbox tends to say why it returned to a prompt.
    if (complete && !trimmedLine(line).empty()) lastLine_ = line;
}

// Refusals are looked for first, even before the call sign was asked for. All other lines but the
// call prompt count only after the call sign was sent, so a greeting cannot draw out the password.
void MailboxDialogue::takeLoginLine(std::string_view line) {
    if (matchesAny(line, kind_.loginRefusals)) {
        emit(DialogueEvent::Kind::loginRefused, std::string(trimmedLine(line)));
        step_ = Step::stopped;
        return;
    }
    if (matchesAny(line, kind_.callPrompts)) {
        if (step_ == Step::loggingIn) {
            // Asked again: the call sign was not taken.
            emit(DialogueEvent::Kind::loginRefused, lastLine_.empty() ? std::string(trimmedLine(line)) : lastLine_);
            step_ = Step::stopped;
            return;
        }
        send(login_.call);
        step_ = Step::loggingIn;
        return;
    }
    if (step_ != Step::loggingIn) return;
    if (matchesAny(line, kind_.passwordPrompts)) {
        // A second password prompt means that the first answer was not accepted; the password goes
        // out once per dialogue.
        if (passwordSent_) {
            emit(DialogueEvent::Kind::loginRefused, lastLine_.empty() ? "the password was asked for again" : lastLine_);
            step_ = Step::stopped;
        } else if (login_.password.empty()) {
            events_.push_back({DialogueEvent::Kind::question, std::string(trimmedLine(line)), "password file", {}, {}, false});
            step_ = Step::stopped;
        } else {
            // Marked secret so that a transcript can show a placeholder in its place.
            send(login_.password, true);
            passwordSent_ = true;
        }
        return;
    }
    // Question and answer belong together by their index, so the table's order has to be that of
    // firstLoginAnswers. The shorter of the two lists bounds the search.
    for (std::size_t at = 0; at < kind_.firstLoginQuestions.size() && at < login_.firstLoginAnswers.size(); ++at) {
        if (!matchesPattern(line, kind_.firstLoginQuestions[at].pattern)) continue;
        if (login_.firstLoginAnswers[at].empty()) {
            events_.push_back({DialogueEvent::Kind::question, std::string(trimmedLine(line)),
                               kind_.firstLoginQuestions[at].what, {}, {}, false});
            step_ = Step::stopped;
        } else {
            send(login_.firstLoginAnswers[at]);
        }
        return;
    }
    if (matchesAny(line, kind_.commandPrompts)) {
        emit(DialogueEvent::Kind::loggedIn, std::string(trimmedLine(line)));
        step_ = Step::atPrompt;
    }
}

// Serves the steps from the send command to the prompt that closes the message. Refusals and the
// prompt are tested before the step's own question, since they may come in place of it. In
// awaitingPrompt the outcome is already reported, so only the prompt still matters and no second
// event is made.
void MailboxDialogue::takeMessageLine(std::string_view line) {
    for (const auto& question : kind_.refusingQuestions) {
        if (step_ != Step::awaitingPrompt && matchesPattern(line, question.pattern)) {
            refuse(line);
            // The question has to be answered or the mailbox would not return to its prompt. An
            // empty answer sends just the line end.
            send(question.answer);
            return;
        }
    }
    if (matchesAny(line, kind_.refusals)) {
        if (step_ != Step::awaitingPrompt) refuse(line);
        return;
    }
    if (matchesAny(line, kind_.commandPrompts)) {
        if (step_ != Step::awaitingPrompt) {
            // The prompt where a question or the acknowledgement belonged: not taken.
            refuse(lastLine_.empty() ? "the mailbox went back to its prompt" : lastLine_);
        }
        // Has to come after refuse(), which sets awaitingPrompt: the prompt is already here and no
        // other would follow.
        step_ = Step::atPrompt;
        return;
    }
    switch (step_) {
    case Step::awaitingTitleQuestion:
        if (matchesAny(line, kind_.titleQuestions)) {
            emit(DialogueEvent::Kind::askedForTitle, std::string(trimmedLine(line)));
            send(message_.title);
            step_ = Step::awaitingTextQuestion;
        }
        break;
    case Step::awaitingTextQuestion:
        if (matchesAny(line, kind_.textQuestions)) {
            emit(DialogueEvent::Kind::askedForText, std::string(trimmedLine(line)));
            // The text goes out as one piece. With "\r\n" as line end and "/EX" as end of text,
            // the lines "Hello" and "73" become "Hello\r\n73\r\n/EX\r\n".
            std::string text;
            for (const std::string& textLine : message_.text) {
                text += textLine;
                text += kind_.lineEnd;
            }
            text += kind_.endOfText;
            text += kind_.lineEnd;
            output_.push_back({std::move(text), false});
            step_ = Step::awaitingAcknowledgement;
        }
        break;
    case Step::awaitingAcknowledgement: {
        Acknowledgement acknowledgement;
        // A held message has no id or size on its line, so those fields keep their defaults and
        // `held` tells the caller why. A line that is neither kind of acknowledgement is passed
        // over and the wait goes on.
        if (matchesAny(line, kind_.heldAcknowledgements)) {
            acknowledgement.held = true;
        } else if (!parseAcknowledgement(kind_, line, acknowledgement)) {
            break;
        }
        DialogueEvent event{DialogueEvent::Kind::stored, std::string(trimmedLine(line)), {}, acknowledgement, {}, false};
        events_.push_back(std::move(event));
        // The message is stored, but a new one can be sent only after the prompt, which makes no
        // event of its own.
        step_ = Step::awaitingPrompt;
        break;
    }
    default:
        break;
    }
}

// Collects lines until the command prompt, which delivers them all in one `answered` event.
void MailboxDialogue::takeAnswerLine(std::string_view line) {
    if (matchesAny(line, kind_.commandPrompts)) {
        events_.push_back({DialogueEvent::Kind::answered, std::move(answerRefusal_), {}, {}, std::move(answer_),
                           answerTruncated_});
        // A moved-from vector or string has no guaranteed content, so both are cleared explicitly.
        answer_.clear();
        answerRefusal_.clear();
        step_ = Step::atPrompt;
        return;
    }
    for (const auto& question : kind_.refusingQuestions) {
        if (matchesPattern(line, question.pattern)) {
            // The command ends as refused: step_ leaves collectingAnswer, the lines gathered so
            // far are not delivered, and the next sendCommand() discards them.
            refuse(line);
            send(question.answer);
            return;
        }
    }
    // Only the first refusal is kept for the event; the line itself also stays in the answer.
    if (answerRefusal_.empty() && matchesAny(line, kind_.refusals)) answerRefusal_ = trimmedLine(line);
    if (answerBytes_ + line.size() > answerLimit) {
        answerTruncated_ = true;
        return;
    }
    // The extra byte stands for the line end, so a flood of empty lines uses up the limit too.
    answerBytes_ += line.size() + 1;
    answer_.emplace_back(line);
}

// Silence is normal at the prompt and means nothing after a stop. In other steps an unfinished
// line is taken for a question that the table does not know, and without one the last complete
// line is reported.
void MailboxDialogue::fellSilent() {
    if (step_ == Step::atPrompt || step_ == Step::stopped || step_ == Step::ended) return;
    if (!partial_.empty()) {
        emit(DialogueEvent::Kind::question, std::string(trimmedLine(partial_)));
    } else {
        emit(DialogueEvent::Kind::silent, lastLine_);
    }
    step_ = Step::stopped;
}

// While logging out, a closed link is as good as a farewell. Since step_ becomes ended, a second
// call reports nothing.
void MailboxDialogue::linkEnded() {
    if (step_ == Step::ended) return;
    emit(step_ == Step::loggingOut ? DialogueEvent::Kind::loggedOut : DialogueEvent::Kind::linkLost, lastLine_);
    step_ = Step::ended;
}

// The message is copied because title and text are sent later, when they are asked for. lastLine_
// is cleared so that a line from an earlier exchange is not given as the reason for a refusal.
bool MailboxDialogue::sendMessage(const MessageToSend& message) {
    if (step_ != Step::atPrompt) return false;
    lastLine_.clear();
    message_ = message;
    send(message_.command);
    step_ = Step::awaitingTitleQuestion;
    return true;
}

bool MailboxDialogue::sendCommand(std::string_view command) {
    if (step_ != Step::atPrompt) return false;
    lastLine_.clear();
    // A refused command may have left lines, a refusal or a byte count behind.
    answer_.clear();
    answerRefusal_.clear();
    answerBytes_ = 0;
    answerTruncated_ = false;
    send(command);
    step_ = Step::collectingAnswer;
    return true;
}

bool MailboxDialogue::logOut() {
    if (step_ != Step::atPrompt) return false;
    lastLine_.clear();
    send(kind_.logoutCommand);
    step_ = Step::loggingOut;
    return true;
}

// Adds the mailbox's line end and queues the piece; callers pass the line without one.
void MailboxDialogue::send(std::string_view line, bool secret) {
    output_.push_back({std::string(line) + kind_.lineEnd, secret});
}

void MailboxDialogue::emit(DialogueEvent::Kind kind, std::string line) {
    events_.push_back({kind, std::move(line), {}, {}, {}, false});
}

// Sets step_ itself, so a caller that wants another step has to set it afterwards.
void MailboxDialogue::refuse(std::string_view line) {
    emit(DialogueEvent::Kind::refused, std::string(trimmedLine(line)));
    // Nothing more of this message is sent; the prompt that follows ends it.
    step_ = Step::awaitingPrompt;
}

// The queue is left empty, so each piece is handed out once and the caller must not drop the
// result.
std::vector<Outgoing> MailboxDialogue::takeOutput() { return std::exchange(output_, {}); }

std::vector<DialogueEvent> MailboxDialogue::takeEvents() { return std::exchange(events_, {}); }

}  // namespace kwikup
