#include "platform/link/Telnet.h"

namespace kwikup {

namespace {

constexpr unsigned char interpretAsCommand = 255;
constexpr unsigned char dont = 254;
constexpr unsigned char doOption = 253;
constexpr unsigned char wont = 252;
constexpr unsigned char will = 251;
constexpr unsigned char subnegotiationBegin = 250;
constexpr unsigned char subnegotiationEnd = 240;
constexpr unsigned char echo = 1;
constexpr unsigned char suppressGoAhead = 3;

void reply(std::string& replies, unsigned char verb, unsigned char option) {
    replies += static_cast<char>(interpretAsCommand);
    replies += static_cast<char>(verb);
    replies += static_cast<char>(option);
}

}  // namespace

void TelnetReceiver::take(std::string_view bytes, std::string& data, std::string& replies) {
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        switch (state_) {
        case State::data:
            if (byte == interpretAsCommand) state_ = State::command;
            else data += character;
            break;
        case State::command:
            if (byte == interpretAsCommand) {
                data += character;
                state_ = State::data;
            } else if (byte == will || byte == wont || byte == doOption || byte == dont) {
                verb_ = byte;
                state_ = State::option;
            } else if (byte == subnegotiationBegin) {
                state_ = State::subnegotiation;
            } else {
                // A command of its own (no operation, go ahead, ...): nothing to do.
                state_ = State::data;
            }
            break;
        case State::option:
            takeOption(byte, replies);
            state_ = State::data;
            break;
        case State::subnegotiation:
            if (byte == interpretAsCommand) state_ = State::subnegotiationCommand;
            break;
        case State::subnegotiationCommand:
            state_ = byte == subnegotiationEnd ? State::data : State::subnegotiation;
            break;
        }
    }
}

void TelnetReceiver::takeOption(unsigned char option, std::string& replies) {
    // A server that turns an option on and off for ever gets a few answers, then none.
    if (answers_[option] >= answerLimit) return;
    const std::size_t before = replies.size();
    const bool wanted = option == echo || option == suppressGoAhead;
    if (verb_ == will && wanted && !serverOn_[option]) {
        serverOn_[option] = true;
        reply(replies, doOption, option);
    } else if (verb_ == will && !wanted && !serverDeclined_[option]) {
        serverDeclined_[option] = true;
        reply(replies, dont, option);
    } else if (verb_ == wont && serverOn_[option]) {
        serverOn_[option] = false;
        reply(replies, dont, option);
    } else if (verb_ == doOption && !clientDeclined_[option]) {
        // The client does no option of its own.
        clientDeclined_[option] = true;
        reply(replies, wont, option);
    }
    if (replies.size() != before) ++answers_[option];
}

std::string telnetEscaped(std::string_view bytes) {
    std::string escaped;
    escaped.reserve(bytes.size());
    for (const char character : bytes) {
        escaped += character;
        if (static_cast<unsigned char>(character) == interpretAsCommand) escaped += character;
    }
    return escaped;
}

}  // namespace kwikup
