#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kwikup::mailbox {

using namespace std::chrono_literals;

// A bounded conversation over a pair of descriptors (a socket, or a child's pipes): what
// came in so far is kept, and every wait ends at its limit.
class Dialogue {
public:
    Dialogue(int input, int output) : in(input), out(output) {}

    void send(std::string_view bytes) const;
    // Waits until `done` holds on what came in since the last take(), or the peer closes, or
    // `limit` passes; says whether `done` held.
    bool waitFor(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit);
    bool waitForText(std::string_view text, std::chrono::milliseconds limit);
    // What came in since the last take(), which then starts anew.
    std::string take();
    const std::string& pending() const { return received; }
    bool closed() const { return peerClosed; }

private:
    int in;
    int out;
    std::string received;
    bool peerClosed = false;
};

// A program started with its standard input and output on pipes (standard error joins the
// output), in `directory`, with `environment` added; it is sent SIGKILL if the test process
// dies.
struct Child {
    pid_t pid = -1;
    int input = -1;   // the child's standard input
    int output = -1;  // its standard output and error
};
Child startChild(const std::vector<std::string>& arguments, const std::string& directory,
                 const std::vector<std::string>& environment);
// Waits for a child to end, up to `limit`; its wait status, or -1 if it still runs.
int waitForChild(pid_t pid, std::chrono::milliseconds limit);
// Ends a child by its process id: SIGTERM, then SIGKILL after `grace`; reaps it.
void endChild(pid_t pid, std::chrono::milliseconds grace = 3s);

}  // namespace kwikup::mailbox
