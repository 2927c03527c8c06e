#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kwikup {

// The client side of telnet's option negotiation, pure: bytes from the server in, its data
// and the replies to send out. The client asks for nothing and agrees only to the server's
// echo and its suppressing of go-ahead; every other offer is declined, and an option is
// answered only when its state changes, so that an option flood gets no flood back.
// Subnegotiations are skipped.
class TelnetReceiver {
public:
    // Takes `bytes`; appends the data in them to `data` and the replies to `replies`.
    void take(std::string_view bytes, std::string& data, std::string& replies);

private:
    static constexpr unsigned char answerLimit = 8;
    enum class State { data, command, option, subnegotiation, subnegotiationCommand };
    void takeOption(unsigned char option, std::string& replies);

    State state_ = State::data;
    unsigned char verb_ = 0;
    // Per option: whether the server does it, whether its offer or our part was declined
    // already, and how many answers it had.
    std::array<bool, 256> serverOn_{};
    std::array<bool, 256> serverDeclined_{};
    std::array<bool, 256> clientDeclined_{};
    std::array<unsigned char, 256> answers_{};
};

// `bytes` as telnet carries them: every 0xFF doubled.
std::string telnetEscaped(std::string_view bytes);

}  // namespace kwikup
