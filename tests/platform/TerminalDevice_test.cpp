#include "platform/terminal/TerminalDevice.h"

#include "support/EnvironmentVariable.h"
#include "support/Terminfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace kwikup {
namespace {

// A pseudo-terminal: the test types at the master end, the device has the slave.
struct PseudoTerminal {
    PseudoTerminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) throw std::runtime_error("no pty slave");
    }
    ~PseudoTerminal() {
        ::close(slave);
        ::close(master);
    }
    void type(std::string_view bytes) const {
        if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("typing failed");
        }
    }

    int master = -1;
    int slave = -1;
};

// Runs `use` with a started device whose keyboard is `keyboard` and whose standard output
// (its display) is `display`; the test's own standard streams are back before it returns,
// so that assertions go to the test's output and not into the pseudo-terminal.
void withDevice(int keyboard, int display, const std::function<void(TerminalDevice&)>& use) {
    const testing::EnvironmentVariable term("TERM", "xterm");
    testing::forgetTerminfo();
    std::fflush(stdout);
    const int savedInput = ::dup(STDIN_FILENO);
    const int savedOutput = ::dup(STDOUT_FILENO);
    ::dup2(keyboard, STDIN_FILENO);
    ::dup2(display, STDOUT_FILENO);
    {
        TerminalDevice device;
        device.start();
        use(device);
    }
    ::dup2(savedInput, STDIN_FILENO);
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedInput);
    ::close(savedOutput);
}

// About two seconds of PC timer ticks: far longer than a lone Esc may wait.
constexpr std::uint64_t twoSeconds = 36;

TEST(TerminalDevice, ALoneEscIsAKeyWithinItsShortWaitAndWakesTheWaitingDevice) {
    PseudoTerminal terminal;
    std::deque<Key> keys;
    std::uint64_t deadline = 0;
    std::uint64_t woken = 0;
    std::chrono::steady_clock::duration waited{};
    withDevice(terminal.slave, terminal.slave, [&](TerminalDevice& device) {
        const auto typed = std::chrono::steady_clock::now();
        terminal.type("\x1b");
        deadline = device.ticks() + twoSeconds;
        device.waitForKey(deadline);
        woken = device.ticks();
        waited = std::chrono::steady_clock::now() - typed;
        device.collectKeys(keys);
    });
    EXPECT_EQ(keys, std::deque<Key>{"\x1b"});
    // The Esc was given when its own wait ran out, not when the caller's deadline came,
    // and not before: a sequence typed by a person may take that long.
    EXPECT_LT(woken, deadline);
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_LT(waited, std::chrono::milliseconds(800));
}

// The Esc time-out is the behaviour here, so this test types to the clock.
TEST(TerminalDevice, WhatFollowsEscWithinItsTimeOutEndsTheSequence) {
    struct Case {
        int delayMs;
        std::deque<Key> keys;
    };
    const Case cases[] = {
        {30, {std::string("\0\x48", 2)}},
        {300, {"\x1b", "[", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delayMs);
        PseudoTerminal terminal;
        std::deque<Key> keys;
        withDevice(terminal.slave, terminal.slave, [&](TerminalDevice& device) {
            terminal.type("\x1b");
            std::thread rest([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
                terminal.type("[A");
            });
            const std::uint64_t deadline = device.ticks() + twoSeconds;
            while (keys.size() < c.keys.size() && device.ticks() < deadline) {
                device.waitForKey(deadline);
                device.collectKeys(keys);
            }
            rest.join();
        });
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(TerminalDevice, AnEscapeSequenceTypedAtOnceIsOneKey) {
    PseudoTerminal terminal;
    std::deque<Key> keys;
    withDevice(terminal.slave, terminal.slave, [&](TerminalDevice& device) {
        terminal.type("\x1b[A");
        device.waitForKey(device.ticks() + twoSeconds);
        device.collectKeys(keys);
    });
    EXPECT_EQ(keys, std::deque<Key>{std::string("\0\x48", 2)});
}

TEST(TerminalDevice, KeyboardInputFromAPipeIsOneKeyPerByte) {
    PseudoTerminal terminal;
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::string input = "\x1b[A\x1bOP\r";
    ASSERT_EQ(::write(pipeEnds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(pipeEnds[1]);
    std::deque<Key> keys;
    bool isTerminal = true;
    bool ended = false;
    withDevice(pipeEnds[0], terminal.slave, [&](TerminalDevice& device) {
        isTerminal = device.keyboardIsTerminal();
        while (!device.keyboardEnded()) {
            device.waitForKey(std::nullopt);
            device.collectKeys(keys);
        }
        ended = true;
    });
    ::close(pipeEnds[0]);
    EXPECT_FALSE(isTerminal);
    EXPECT_TRUE(ended);
    EXPECT_EQ(keys, (std::deque<Key>{"\x1b", "[", "A", "\x1b", "O", "P", "\r"}));
}

TEST(TerminalDevice, AWaitWithADeadlineOnAnEndedPipeSleepsUntilTheDeadline) {
    PseudoTerminal terminal;
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[1]);
    std::uint64_t deadline = 0;
    std::uint64_t woken = 0;
    bool ended = false;
    withDevice(pipeEnds[0], terminal.slave, [&](TerminalDevice& device) {
        device.waitForKey(std::nullopt);
        ended = device.keyboardEnded();
        // A pause: one wait, not a loop around a wait that returns at once on the ended input.
        deadline = device.ticks() + 2;
        device.waitForKey(deadline);
        woken = device.ticks();
    });
    ::close(pipeEnds[0]);
    EXPECT_TRUE(ended);
    EXPECT_GE(woken, deadline);
}

}  // namespace
}  // namespace kwikup
