// The terminal device on a pseudo-terminal: what it asks the terminal of its cursor at the
// start, and what it gives back at the end. Each case runs the device in a child process
// whose standard input and output are the pseudo-terminal; the test plays the terminal.
#include "platform/TerminalDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwikup {
namespace {

// Reads what arrives until `until` is in it or half a second passes without a byte.
std::string readUntil(int fd, const std::string& until) {
    std::string bytes;
    pollfd p{fd, POLLIN, 0};
    while (bytes.find(until) == std::string::npos && ::poll(&p, 1, 2000) > 0) {
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

struct Exchange {
    std::string request;  // what the device sent first
    std::string ending;   // what it sent from release() on
    int childStatus = -1;
};

// Starts a device for `term`, answers its request with `answer` (which may hold typed
// keys), and has it release the terminal. The child checks that the typed keys `keys`
// arrive as keys.
Exchange runDevice(const char* term, const std::string& answer, const std::string& keys) {
    Exchange exchange;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return exchange;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::setenv("TERM", term, 1);
        int status = 0;
        {
            TerminalDevice device;
            device.start();
            std::deque<Key> queue;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (queue.size() < keys.size() && std::chrono::steady_clock::now() < giveUp) {
                device.waitForKey(std::nullopt);
                device.collectKeys(queue);
            }
            std::string typed;
            for (const Key& key : queue) typed += key;
            if (typed != keys) status = 1;
            // The end marker tells the test where the ending begins.
            [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, "<end>", 5);
            device.release({3, 4, false, CursorShape::underline});
        }
        ::_exit(status);
    }
    ::close(slave);
    exchange.request = readUntil(master, "\x1b[c");
    if (!answer.empty() && ::write(master, answer.data(), answer.size()) < 0) return exchange;
    const std::string rest = readUntil(master, "\x1b[?25h");
    const std::size_t end = rest.find("<end>");
    exchange.ending = end == std::string::npos ? rest : rest.substr(end + 5);
    int status = 0;
    ::waitpid(child, &status, 0);
    exchange.childStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(master);
    return exchange;
}

// On a terminal too small for the screen, the notice that says so is written once, however
// many frames the program shows, and not cleared and written again for each.
TEST(TerminalDevice, OnASmallTerminalTheNoticeIsWrittenOnce) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 20;
    size.ws_col = 60;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::setenv("TERM", "xterm", 1);
        {
            TerminalDevice device;
            device.start();
            ScreenFrame frame{};
            for (int shown = 0; shown < 3; ++shown) {
                frame[static_cast<std::size_t>(shown)].character = 'a';
                device.show(frame, {1, 1, true, CursorShape::underline});
            }
            [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, "<end>", 5);
            device.release({1, 1, true, CursorShape::underline});
        }
        ::_exit(0);
    }
    ::close(slave);
    const std::string request = readUntil(master, "\x1b[c");
    ASSERT_GT(::write(master, "\x1b[?1;2c", 7), 0);
    const std::string shown = readUntil(master, "<end>");
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    std::size_t notices = 0;
    for (std::size_t at = shown.find("Too small"); at != std::string::npos; at = shown.find("Too small", at + 1))
        ++notices;
    EXPECT_EQ(notices, 1u) << shown;
}

TEST(TerminalDeviceCursor, TheShapeAndColourTheTerminalReportsAreGivenBackAtTheEnd) {
    // The answers come with keys typed meanwhile, which stay keys; the colour's answer ends
    // with BEL or with ST, as terminals answer.
    for (const std::string colourEnd : {"\x07", "\x1b\\"}) {
        SCOPED_TRACE(colourEnd == "\x07" ? "BEL" : "ST");
        const Exchange exchange = runDevice(
            "rxvt-unicode-256color", "a\x1bP1$r4 q\x1b\\\x1b]12;rgb:1234/5678/9abc" + colourEnd + "b\x1b[?62;22c", "ab");
        EXPECT_NE(exchange.request.find("\x1bP$q q\x1b\\"), std::string::npos);
        EXPECT_NE(exchange.request.find("\x1b]12;?\x07"), std::string::npos);
        EXPECT_EQ(exchange.childStatus, 0);
        EXPECT_NE(exchange.ending.find("\x1b]12;rgb:1234/5678/9abc\x07"), std::string::npos) << exchange.ending;
        EXPECT_NE(exchange.ending.find("\x1b[4 q"), std::string::npos) << exchange.ending;
    }
}

TEST(TerminalDeviceCursor, ATerminalThatCannotTellTheShapeKeepsItsOwn) {
    // rxvt answers only the device attributes: the shape is never touched, not even at the end.
    const Exchange rxvt = runDevice("rxvt-unicode-256color", "\x1b[?1;2c", "");
    EXPECT_EQ(rxvt.childStatus, 0);
    EXPECT_EQ(rxvt.ending.find(" q"), std::string::npos) << rxvt.ending;
    // Under tmux the end gives the cursor tmux's default style, which is the user's.
    const Exchange tmux = runDevice("tmux-256color", "\x1b[?1;2c", "");
    EXPECT_NE(tmux.ending.find("\x1b[0 q"), std::string::npos) << tmux.ending;
    EXPECT_NE(tmux.ending.find("\x1b]112\x07"), std::string::npos) << tmux.ending;
}

// GNU screen prints a status string request it does not know ("$q q") where the cursor
// stands: it is not asked, also where tmux runs around it.
TEST(TerminalDeviceCursor, GnuScreenIsNotAskedTheShape) {
    ::setenv("STY", "1234.pts-0.station", 1);
    ::setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
    const Exchange screen = runDevice("screen.xterm-256color", "", "");
    ::unsetenv("STY");
    ::unsetenv("TMUX");
    EXPECT_EQ(screen.childStatus, 0);
    EXPECT_EQ(screen.request.find("\x1bP"), std::string::npos) << screen.request;
}

}  // namespace
}  // namespace kwikup
