#include "platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kwikup {

namespace {

// The caller's SIGINT and SIGQUIT ignored and SIGCHLD blocked for as long as it lives, as
// system() has them while it waits; the state found is put back at the end.
class WaitingSignals {
public:
    WaitingSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &foundInterrupt);
        ::sigaction(SIGQUIT, &ignore, &foundQuit);
        sigset_t childSignal;
        sigemptyset(&childSignal);
        sigaddset(&childSignal, SIGCHLD);
        ::sigprocmask(SIG_BLOCK, &childSignal, &foundMask);
    }
    ~WaitingSignals() {
        ::sigaction(SIGINT, &foundInterrupt, nullptr);
        ::sigaction(SIGQUIT, &foundQuit, nullptr);
        ::sigprocmask(SIG_SETMASK, &foundMask, nullptr);
    }
    WaitingSignals(const WaitingSignals&) = delete;
    WaitingSignals& operator=(const WaitingSignals&) = delete;

    const sigset_t& maskFound() const { return foundMask; }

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

int exitStatusOf(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return WEXITSTATUS(waitStatus);
}

}  // namespace

ChildOutcome runChildProgram(const ChildProgram& program) {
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
    // Descriptors that others opened without close-on-exec stay ours too.
    ::posix_spawn_file_actions_addclosefrom_np(&settings.fileActions, STDERR_FILENO + 1);

    pid_t child = 0;
    ChildOutcome outcome;
    outcome.startError = ::posix_spawn(&child, program.path.c_str(), &settings.fileActions, &settings.attributes,
                                       argv.data(), environ);
    if (outcome.startError != 0) return outcome;

    int waitStatus = 0;
    while (::waitpid(child, &waitStatus, 0) < 0) {
        if (errno != EINTR) return outcome;
    }
    outcome.exitStatus = exitStatusOf(waitStatus);
    return outcome;
}

}  // namespace kwikup
