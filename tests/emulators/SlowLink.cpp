// A slow link between a terminal and a program, as over ssh across the world or a radio
// link: every byte from the terminal (typed keys and the terminal's answers to queries)
// reaches the program `delay` seconds after it was sent; what the program writes goes out
// at once.
//
//   slow-link SECONDS PROGRAM [ARGUMENT...]
//
// Ends with the program's exit status.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <string>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct DelayedByte {
    Clock::time_point due;
    char byte;
};

volatile sig_atomic_t resized = 0;

void onResize(int) { resized = 1; }

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void copyWindowSize(int to) {
    winsize size{};
    if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) ::ioctl(to, TIOCSWINSZ, &size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: slow-link SECONDS PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::atof(argv[1])));

    termios outer{};
    const bool outerIsTerminal = ::tcgetattr(STDIN_FILENO, &outer) == 0;
    winsize size{};
    ::ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, outerIsTerminal ? &outer : nullptr, &size);
    if (child < 0) {
        std::perror("slow-link: forkpty");
        return 2;
    }
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror("slow-link: exec");
        _exit(127);
    }
    // The program's own terminal does the line discipline; the outer one only passes bytes.
    if (outerIsTerminal) {
        termios raw = outer;
        ::cfmakeraw(&raw);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    struct sigaction action{};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, nullptr);

    std::deque<DelayedByte> inTransit;
    bool inputOpen = true;
    for (;;) {
        if (resized) {
            resized = 0;
            copyWindowSize(master);
        }
        const auto now = Clock::now();
        while (!inTransit.empty() && inTransit.front().due <= now) {
            if (!writeAll(master, &inTransit.front().byte, 1)) break;
            inTransit.pop_front();
        }
        int timeoutMs = -1;
        if (!inTransit.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(inTransit.front().due - now).count();
            timeoutMs = left < 0 ? 0 : static_cast<int>(left);
        }
        pollfd watched[2] = {{master, POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(watched, 2, timeoutMs) < 0 && errno != EINTR) break;
        char buffer[4096];
        if (watched[0].revents != 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // The program has ended and closed its terminal.
            if (n <= 0 && !(n < 0 && errno == EINTR)) break;
            if (n > 0 && !writeAll(STDOUT_FILENO, buffer, static_cast<std::size_t>(n))) break;
        }
        if (watched[1].revents != 0) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0 && !(n < 0 && errno == EINTR)) inputOpen = false;
            const auto due = Clock::now() + delay;
            for (ssize_t i = 0; i < n; ++i) inTransit.push_back({due, buffer[i]});
        }
    }
    if (outerIsTerminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &outer);
    ::close(master);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
