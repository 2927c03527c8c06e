#include "BatchText.h"
#include "Interpreter.h"
#include "platform/Locale.h"
#include "platform/ProgramVersion.h"
#include "platform/processes/ChildProcess.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::string_view usage = "Usage: command /C COMMAND-LINE\n";

constexpr std::string_view helpDetails =
    "Carries out COMMAND-LINE as a DOS command interpreter would: a batch file (NAME.BAT), a\n"
    "program found in the current directory or on the PATH, or one of the built-in commands\n"
    "ECHO, REM, COPY, DEL (ERASE), GOTO, EXIT [N], IF [NOT] EXIST NAME and\n"
    "IF [NOT] ERRORLEVEL N. kwikup runs its job batches through it as COMSPEC.\n"
    "\n"
    "With KWIKUP_ENCODER set, the command 7plus runs the program it names (none when it is\n"
    "empty) and is not looked up; kwikup sets it to the encoder installed.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and licence and exit\n"
    "\n"
    "Exit status: the errorlevel at the end: that of the last program run, 1 after a copy or a\n"
    "command that failed, or N of EXIT N; 1 for a bad command line. Messages that say a command\n"
    "failed go to the standard error.\n";

// Whether `descriptor` is a terminal that shows UTF-8, by the user's locale.
bool isUtf8Terminal(int descriptor) { return ::isatty(descriptor) == 1 && kwikup::localeIsUtf8(); }

}  // namespace

int main(int argc, char** argv) {
    using namespace kwikup;
    // Taken before anything is opened, which could land on the lock's descriptor.
    const int stationLock = inheritedStationLock();
    std::setlocale(LC_CTYPE, "");
    // The batch's texts are code page 437, as the PC showed them.
    DescriptorOutput errors(STDERR_FILENO, false, isUtf8Terminal(STDERR_FILENO));
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments.front() == "--help" || arguments.front() == "--version")) {
        DescriptorOutput screen(STDOUT_FILENO, false);
        screen.write(arguments.front() == "--help" ? std::string(usage) + std::string(helpDetails)
                                                   : versionText("command"));
        return 0;
    }
    std::optional<std::string> line = commandLineOfArguments(arguments);
    if (!line) {
        errors.write(std::string(usage) + "Try 'command --help' for more information.\n");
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
        if (const char* encoder = std::getenv("KWIKUP_ENCODER")) interpreter.encoder = encoder;
        DescriptorOutput screen(STDOUT_FILENO, false, isUtf8Terminal(STDOUT_FILENO));
        return carryOutCommandLine(interpreter, *line, screen, errors);
    } catch (const std::exception& failure) {
        errors.write("command: " + std::string(failure.what()) + "\n");
        return 1;
    }
}
