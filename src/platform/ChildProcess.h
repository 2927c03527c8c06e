#pragma once

#include <string>
#include <vector>

namespace kwikup {

struct ChildProgram {
    std::string path;                    // host path of the program to run
    std::vector<std::string> arguments;  // argv[1] on; argv[0] is `path`
    int standardOutput = -1;             // descriptor to become the child's standard output; -1 shares ours
};

struct ChildOutcome {
    int startError = 0;  // errno of a start that failed; 0 when it ran
    int exitStatus = 0;  // its exit status, or 128 + the number of the signal that ended it
};

// Starts the program with the whole environment and the current directory and waits for it to end.
ChildOutcome runChildProgram(const ChildProgram& program);

}  // namespace kwikup
