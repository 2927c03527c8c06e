#include "platform/processes/ChildProcess.h"

#include "platform/ProcessTable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kwikup {

namespace {

// The caller's SIGINT and SIGQUIT ignored and SIGCHLD blocked for as long as it lives, as
// system() has them while it waits; SIGTERM and SIGHUP blocked too unless they were
// ignored, so that they are waited for along with the child's end. The state found is put
// back at the end.
class WaitingSignals {
public:
    WaitingSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &foundInterrupt);
        ::sigaction(SIGQUIT, &ignore, &foundQuit);
        sigemptyset(&awaited);
        sigaddset(&awaited, SIGCHLD);
        for (int ending : {SIGTERM, SIGHUP}) {
            struct sigaction found {};
            ::sigaction(ending, nullptr, &found);
            // A blocked signal is kept pending even where it is ignored.
            if (found.sa_handler != SIG_IGN) sigaddset(&awaited, ending);
        }
        ::sigprocmask(SIG_BLOCK, &awaited, &foundMask);
    }
    ~WaitingSignals() {
        ::sigaction(SIGINT, &foundInterrupt, nullptr);
        ::sigaction(SIGQUIT, &foundQuit, nullptr);
        ::sigprocmask(SIG_SETMASK, &foundMask, nullptr);
    }
    WaitingSignals(const WaitingSignals&) = delete;
    WaitingSignals& operator=(const WaitingSignals&) = delete;

    const sigset_t& maskFound() const { return foundMask; }
    const sigset_t& awaitedSignals() const { return awaited; }

    // The signals that were not ignored before and that the child must have at their
    // default again, since it would otherwise inherit our ignoring them.
    sigset_t signalsToDefault() const {
        sigset_t signals;
        sigemptyset(&signals);
        if (foundInterrupt.sa_handler != SIG_IGN) sigaddset(&signals, SIGINT);
        if (foundQuit.sa_handler != SIG_IGN) sigaddset(&signals, SIGQUIT);
        return signals;
    }

private:
    struct sigaction foundInterrupt {};
    struct sigaction foundQuit {};
    sigset_t foundMask{};
    sigset_t awaited{};
};

class SpawnSettings {
public:
    SpawnSettings() {
        ::posix_spawnattr_init(&attributes);
        ::posix_spawn_file_actions_init(&fileActions);
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&fileActions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t fileActions;
};

// The parent of a process, from the host's process table; 0 when it cannot be read.
pid_t parentOf(std::string_view process) {
    return static_cast<pid_t>(processStatField(process, parentField).value_or(0));
}

// The processes that descend from `ancestor` now: its children, theirs, and so on.
std::vector<pid_t> descendantsOf(pid_t ancestor) {
    std::multimap<pid_t, pid_t> childrenOf;
    if (DIR* processes = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(processes)) {
            const std::string_view name = entry->d_name;
            pid_t process = 0;
            auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), process);
            if (error != std::errc() || end != name.data() + name.size()) continue;
            if (pid_t parent = parentOf(name); parent > 0) childrenOf.emplace(parent, process);
        }
        ::closedir(processes);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> toVisit = {ancestor};
    while (!toVisit.empty()) {
        const pid_t next = toVisit.back();
        toVisit.pop_back();
        auto [first, last] = childrenOf.equal_range(next);
        for (auto it = first; it != last; ++it) {
            found.push_back(it->second);
            toVisit.push_back(it->second);
        }
    }
    return found;
}

// Passes an ending signal to the child and to all that descend from it: a program that the
// child started goes on after the child has ended unless it gets the signal itself.
void passOnEnding(pid_t child, int signal) {
    const std::vector<pid_t> descendants = descendantsOf(child);
    ::kill(child, signal);
    for (pid_t process : descendants) ::kill(process, signal);
}

int exitStatusOf(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return WEXITSTATUS(waitStatus);
}

timespec timeLeftUntil(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - std::chrono::steady_clock::now());
    const long long nanoseconds = left.count() < 0 ? 0 : left.count();
    return {static_cast<std::time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
}

// Waits for the child to end, and passes on SIGTERM or SIGHUP to it; gives the signal that
// was passed on, 0 when none came. A child that outlasts the grace after it is not waited for.
int waitForChild(pid_t child, const sigset_t& awaited, ChildOutcome& outcome) {
    int passedOn = 0;
    std::chrono::steady_clock::time_point givenUpAt;
    for (;;) {
        int waitStatus = 0;
        const pid_t ended = ::waitpid(child, &waitStatus, WNOHANG);
        if (ended == child) {
            outcome.exitStatus = exitStatusOf(waitStatus);
            return passedOn;
        }
        if (ended < 0 && errno != EINTR) return passedOn;
        int caught;
        if (passedOn == 0) {
            caught = ::sigwaitinfo(&awaited, nullptr);
        } else {
            const timespec left = timeLeftUntil(givenUpAt);
            caught = ::sigtimedwait(&awaited, nullptr, &left);
            if (caught < 0 && errno == EAGAIN) {
                outcome.exitStatus = 128 + passedOn;
                return passedOn;
            }
        }
        if ((caught == SIGTERM || caught == SIGHUP) && passedOn == 0) {
            passedOn = caught;
            passOnEnding(child, caught);
            givenUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(childEndingGraceMilliseconds);
        }
    }
}

// The child started and waited for, with the signals as they were while it ran; `passedOn`
// is the ending signal passed on to it, if one came.
ChildOutcome startAndWait(const ChildProgram& program, int& passedOn) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.path.c_str()));
    for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    WaitingSignals waiting;
    SpawnSettings settings;
    sigset_t toDefault = waiting.signalsToDefault();
    ::posix_spawnattr_setsigmask(&settings.attributes, &waiting.maskFound());
    ::posix_spawnattr_setsigdefault(&settings.attributes, &toDefault);
    ::posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // A descriptor duplicated onto itself would keep its close-on-exec flag.
    if (program.standardOutput >= 0 && program.standardOutput != STDOUT_FILENO) {
        ::posix_spawn_file_actions_adddup2(&settings.fileActions, program.standardOutput, STDOUT_FILENO);
    }
    if (program.standardError >= 0 && program.standardError != STDERR_FILENO) {
        ::posix_spawn_file_actions_adddup2(&settings.fileActions, program.standardError, STDERR_FILENO);
    }
    if (!program.workingDirectory.empty()) {
        ::posix_spawn_file_actions_addchdir_np(&settings.fileActions, program.workingDirectory.c_str());
    }
    // The lock goes to the child through a copy, which is never the descriptor it lands on.
    int lockCopy = -1;
    if (program.sharedLock >= 0) {
        lockCopy = ::fcntl(program.sharedLock, F_DUPFD_CLOEXEC, sharedLockDescriptor + 1);
        if (lockCopy >= 0) ::posix_spawn_file_actions_adddup2(&settings.fileActions, lockCopy, sharedLockDescriptor);
    }
    // Descriptors that others opened without close-on-exec stay ours too.
    ::posix_spawn_file_actions_addclosefrom_np(&settings.fileActions,
                                               lockCopy >= 0 ? sharedLockDescriptor + 1 : STDERR_FILENO + 1);

    std::vector<char*> environment;
    for (const std::string& entry : program.environment) environment.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const bool replaced = std::any_of(program.environment.begin(), program.environment.end(), [&](const std::string& added) {
            const std::size_t equals = added.find('=');
            return text.size() > equals && text.substr(0, equals + 1) == std::string_view(added).substr(0, equals + 1);
        });
        if (!replaced) environment.push_back(*entry);
    }
    environment.push_back(nullptr);

    pid_t child = 0;
    ChildOutcome outcome;
    outcome.startError = ::posix_spawn(&child, program.path.c_str(), &settings.fileActions, &settings.attributes,
                                       argv.data(), environment.data());
    if (lockCopy >= 0) ::close(lockCopy);
    if (outcome.startError == 0) passedOn = waitForChild(child, waiting.awaitedSignals(), outcome);
    return outcome;
}

}  // namespace

int inheritedStationLock() {
    struct stat lock {};
    struct stat current {};
    if (::fstat(sharedLockDescriptor, &lock) != 0 || !S_ISDIR(lock.st_mode) || ::stat(".", &current) != 0 ||
        lock.st_dev != current.st_dev || lock.st_ino != current.st_ino) {
        return -1;
    }
    ::fcntl(sharedLockDescriptor, F_SETFD, FD_CLOEXEC);
    return sharedLockDescriptor;
}

ChildOutcome runChildProgram(const ChildProgram& program) {
    int passedOn = 0;
    ChildOutcome outcome = startAndWait(program, passedOn);
    // Only now, with the signal state as found, does the signal act here.
    if (passedOn != 0) ::raise(passedOn);
    return outcome;
}

}  // namespace kwikup
