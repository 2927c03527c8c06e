#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace kwikup {

using LinkClock = std::chrono::steady_clock;

// A byte stream to a mailbox with a deadline on every wait: telnet or a program whose
// standard input and output are the link. What reads from it never sees which.
class Link {
public:
    enum class Reading { bytes, timedOut, ended };

    virtual ~Link() = default;
    // Waits until `deadline` for bytes and appends what came (a bounded chunk) to `into`.
    virtual Reading read(std::string& into, LinkClock::time_point deadline) = 0;
    // Sends all of `bytes` by `deadline`; false when the link took no more or the time ran out.
    virtual bool write(std::string_view bytes, LinkClock::time_point deadline) = 0;
    // Ends the link; what was written has been handed on.
    virtual void close() = 0;
};

}  // namespace kwikup
