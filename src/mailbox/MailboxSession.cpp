/*
 * Runs a MailboxDialogue over a Link by moving bytes between the two under deadlines.
 * awaitEvents() writes the queued output, then reads and feeds the dialogue until it reports
 * something, stops or reaches the prompt. Timeouts and a closed link are passed on as fellSilent()
 * and linkEnded(), so the caller learns of them as events too.
 */
#include "mailbox/MailboxSession.h"

#include "platform/WholeWrite.h"

namespace kwikup {

// A whole step may take ten waits: with a wait of 30 seconds, 300 seconds.
MailboxSession::MailboxSession(Link& link, MailboxDialogue& dialogue, std::chrono::milliseconds wait)
    : link_(link), dialogue_(dialogue), wait_(wait), stepLimit_(wait * 10) {}

void MailboxSession::note(char direction, std::string_view bytes) {
    if (transcript_ < 0) return;
    std::string line(1, direction);
    line += ' ';
    for (const char character : bytes) {
        // As a plain char, a byte above 0x7F could be negative and would pass for a control byte.
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\n') line += "\\n\n  ";
        else if (character == '\r') line += "\\r";
        else if (character == '\\') line += "\\\\";
        else if (byte < 0x20 || byte == 0x7F || byte == 0xFF) {
            static constexpr char hex[] = "0123456789ABCDEF";
            line += "\\x";
            line += hex[byte >> 4];
            line += hex[byte & 15];
        } else line += character;
    }
    // A line feed at the end has already begun an indented line; its two blanks are taken off
    // again.
    if (line.ends_with("\n  ")) line.resize(line.size() - 2);
    else line += '\n';
    writeWhole(transcript_, line);
}

void MailboxSession::sendOutput() {
    for (const Outgoing& piece : dialogue_.takeOutput()) {
        note('>', piece.secret ? std::string_view("(the password)\r\n") : std::string_view(piece.bytes));
        if (!link_.write(piece.bytes, LinkClock::now() + wait_)) {
            // The queue was already emptied by takeOutput(), so the remaining pieces are dropped
            // with the link.
            dialogue_.linkEnded();
            return;
        }
        sent_ += piece.bytes.size();
    }
}

// May return no events: the dialogue is then at the prompt or stopped.
std::vector<DialogueEvent> MailboxSession::awaitEvents() {
    const LinkClock::time_point stepEnd = LinkClock::now() + stepLimit_;
    sendOutput();
    std::vector<DialogueEvent> events = dialogue_.takeEvents();
    while (events.empty() && !dialogue_.stopped() && !dialogue_.atPrompt()) {
        std::string bytes;
        const Link::Reading reading = link_.read(bytes, std::min(LinkClock::now() + wait_, stepEnd));
        if (reading == Link::Reading::bytes) {
            note('<', bytes);
            dialogue_.receive(bytes);
        } else if (reading == Link::Reading::ended) {
            dialogue_.linkEnded();
        } else {
            dialogue_.fellSilent();
        }
        // Sending comes before collecting, so a write that fails shows up in the events of this
        // round.
        sendOutput();
        events = dialogue_.takeEvents();
        // Needed for a mailbox that keeps sending: its bytes renew the single wait but not
        // stepEnd.
        if (events.empty() && LinkClock::now() >= stepEnd) {
            dialogue_.fellSilent();
            events = dialogue_.takeEvents();
        }
    }
    return events;
}

}  // namespace kwikup
