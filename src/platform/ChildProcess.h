#pragma once

#include <string>
#include <vector>

namespace kwikup {

// A program to start as a child process.
struct ChildProgram {
    std::string path;                    // host path of the program to run
    std::vector<std::string> arguments;  // argv[1] on; argv[0] is `path`
    int standardOutput = -1;             // descriptor to become the child's standard output; -1 shares ours
};

// How a child process went.
struct ChildOutcome {
    int startError = 0;  // errno of a start that failed (ENOENT, EACCES, ENOEXEC, ENOMEM, EAGAIN ...); 0 when it ran
    int exitStatus = 0;  // its exit status, or 128 + the number of the signal that ended it
};

// How long a child that has been passed SIGTERM or SIGHUP is waited for.
inline constexpr int childEndingGraceMilliseconds = 2000;

// Starts the program with the whole environment and the current directory and waits for
// it to end. While it runs, SIGINT and SIGQUIT are ignored here and reach the child alone,
// as with system(); the child gets them, and the signal mask, as they were before the call.
// SIGTERM or SIGHUP that comes meanwhile (and was not ignored) is passed on to the child,
// which is waited for a moment longer; then the signal takes its course here as it would
// have without the child, so that neither goes on without the other. No descriptor but 0,
// 1 and 2 reaches the child.
ChildOutcome runChildProgram(const ChildProgram& program);

}  // namespace kwikup
