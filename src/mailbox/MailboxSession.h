#pragma once

#include "mailbox/MailboxDialogue.h"
#include "platform/link/Link.h"

#include <chrono>
#include <string>
#include <vector>

namespace kwikup {

// The dialogue carried over a link: the one place where it meets bytes and time. Every wait
// for the mailbox ends after `wait` without a byte, and every step after `stepLimit` however
// much comes, so that neither a silent nor an endlessly talking mailbox holds the station.
class MailboxSession {
public:
    MailboxSession(Link& link, MailboxDialogue& dialogue, std::chrono::milliseconds wait);

    // Sends what the dialogue has to send and reads until it has something to say.
    std::vector<DialogueEvent> awaitEvents();

    // A transcript of the session (what came, and what went with the password hidden), for
    // the operator who asks for one; -1 for none.
    void keepTranscript(int descriptor) { transcript_ = descriptor; }

    // Bytes that went out and came in.
    unsigned long long bytesSent() const { return sent_; }

private:
    void sendOutput();
    void note(char direction, std::string_view bytes);

    Link& link_;
    MailboxDialogue& dialogue_;
    std::chrono::milliseconds wait_;
    std::chrono::milliseconds stepLimit_;
    int transcript_ = -1;
    unsigned long long sent_ = 0;
};

}  // namespace kwikup
