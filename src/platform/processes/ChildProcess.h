#pragma once

#include <string>
#include <vector>

namespace kwikup {

// A program to start as a child process.
struct ChildProgram {
    std::string path;                    // host path of the program to run
    std::vector<std::string> arguments;  // argv[1] on; argv[0] is `path`
    int standardOutput = -1;             // descriptor to become the child's standard output; -1 shares ours
    // A lock on the station directory (DirectoryLock) that the child holds along with us, as
    // its descriptor 3 (inheritedStationLock), and so on to the programs it starts; -1 for none.
    int sharedLock = -1;
    // Entries NAME=value that the child gets in place of ours of that name; the rest of our
    // environment goes with them.
    std::vector<std::string> environment{};
    int standardError = -1;              // the same for its standard error; -1 shares ours
    std::string workingDirectory = {};   // host directory the child starts in; empty: ours
};

// How a child process went.
struct ChildOutcome {
    int startError = 0;  // errno of a start that failed (ENOENT, EACCES, ENOEXEC, ENOMEM, EAGAIN ...); 0 when it ran
    int exitStatus = 0;  // its exit status, or 128 + the number of the signal that ended it
};

// How long a child that has been passed SIGTERM or SIGHUP is waited for.
inline constexpr int childEndingGraceMilliseconds = 2000;

// Starts the program with the whole environment (and `environment`) and the current
// directory (or the one named) and waits for it to end. While it runs, SIGINT and SIGQUIT
// are ignored here and reach the child alone, as with system(); the child gets them, and
// the signal mask, as they were before the call. SIGTERM or SIGHUP that comes meanwhile
// (and was not ignored) is passed on to the child, and to every process that descends from
// it at that moment (the programs it started, and theirs), which are waited for a moment
// longer; then the signal takes its course here as it would have without the child, so
// that none of them goes on without the other. No descriptor but 0, 1 and 2, and the
// shared lock as 3, reaches the child.
ChildOutcome runChildProgram(const ChildProgram& program);

// The descriptor under which a program that runChildProgram started finds the lock it
// shares.
inline constexpr int sharedLockDescriptor = 3;

// The station lock this program was started with: descriptor 3 when it is open on the
// current directory; -1 otherwise. It is made close-on-exec, so that it is passed on only as
// the shared lock of runChildProgram.
int inheritedStationLock();

}  // namespace kwikup
