#include "BatchText.h"
#include "Interpreter.h"
#include "platform/ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace kwikup;
    // Taken before anything is opened, which could land on the lock's descriptor.
    const int stationLock = inheritedStationLock();
    DescriptorOutput errors(STDERR_FILENO, false);
    std::optional<std::string> line = commandLineOfArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!line) {
        errors.write("usage: command /C COMMAND-LINE\n");
        return 1;
    }
    // A write past the file-size limit fails like one on a full disk instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        Interpreter interpreter;
        // The job's programs hold the station's lock until they end, even if kwikup is gone.
        interpreter.sharedLock = stationLock;
        const char* path = std::getenv("PATH");
        interpreter.searchPath = splitSearchPath(path == nullptr ? "" : path);
        DescriptorOutput screen(STDOUT_FILENO, false);
        return carryOutCommandLine(interpreter, *line, screen, errors);
    } catch (const std::exception& failure) {
        errors.write("command: " + std::string(failure.what()) + "\n");
        return 1;
    }
}
