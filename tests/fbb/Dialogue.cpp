/*
 * Drives child processes for the tests: startChild connects a program to two pipes, a Dialogue
 * built on those descriptors sends lines and gathers the answers, and waitForChild and endChild
 * collect the exit. Received bytes pile up in one buffer that waits search from its start, so a
 * caller must take() an old answer before waiting for the same text again. Neither Dialogue nor
 * endChild closes the descriptors; that is left to the caller.
 */
#include "fbb/Dialogue.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kwikup::mailbox {

// A pipe may accept only part of the bytes, so each round drops what was written and goes on with
// the rest.
void Dialogue::send(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t written = ::write(out, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw std::runtime_error(std::string("write to the peer failed: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool Dialogue::waitFor(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before peerClosed, so text that arrived just before the peer closed
    // still counts.
    while (!done(received)) {
        if (peerClosed) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{in, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) continue;
        char buffer[8192];
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of input and a read error both count as closed, and the flag is not reset.
        if (got <= 0) {
            peerClosed = true;
            continue;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool Dialogue::waitForText(std::string_view text, std::chrono::milliseconds limit) {
    return waitFor([text](const std::string& seen) { return seen.find(text) != std::string::npos; }, limit);
}

std::string Dialogue::take() {
    std::string taken;
    taken.swap(received);
    return taken;
}

Child startChild(const std::vector<std::string>& arguments, const std::string& directory,
                 const std::vector<std::string>& environment) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these ends out of other programs started later, which would otherwise
    // hold the pipe open and hide its end; the dup2 copies below do not inherit the flag.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for " + arguments.front());
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + arguments.front());
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, in which case no signal would come.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::dup2(fromChild[1], 2);
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        // putenv keeps the pointer itself, so the strings must last until execvp.
        for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    return {pid, toChild[1], fromChild[0]};
}

int waitForChild(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        // There is no such child to wait for, for instance because it was reaped before; 0 lets
        // endChild treat it as ended.
        if (ended < 0 && errno != EINTR) return 0;
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(10ms);
    }
}

void endChild(pid_t pid, std::chrono::milliseconds grace) {
    // kill with 0 or -1 would signal a whole group of processes.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (waitForChild(pid, grace) != -1) return;
    ::kill(pid, SIGKILL);
    waitForChild(pid, 5s);
}

}  // namespace kwikup::mailbox
