/*
 * Runs one command line through the command interpreter and waits for it, with the console given
 * up meanwhile. The length is tested before the console is touched. A failed start becomes a
 * RunFailure, while the child's own status is just returned.
 */
#include "command/CommandRunner.h"

#include "console/Console.h"
#include "ground/RunFailure.h"
#include "platform/FailureNumbers.h"
#include "platform/files/DosPath.h"
#include "platform/processes/ChildProcess.h"

#include <cerrno>
#include <string_view>

extern char** environ;

namespace kwikup {

std::string findInterpreter(char* const* environment) {
    constexpr std::string_view name = "COMSPEC=";
    // A null list is allowed and, like one without the entry, leads to the fallback below.
    for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.substr(0, name.size()) == name) return std::string(text.substr(name.size()));
    }
    return resolveDosName("\\COMMAND.COM");
}

int runCommand(const std::string& commandLine, int stationLock, const std::vector<std::string>& environment,
               int standardOutput) {
    if (commandLine.size() > maximumCommandLength) throw RunFailure(failure::illegalFunctionCall, "runCommand");
    ChildProgram interpreter;
    // Looked up in our own environment, so a COMSPEC in `environment` does not change which
    // interpreter starts.
    interpreter.path = findInterpreter(environ);
    // An empty line starts the interpreter with no arguments, not with a bare /C.
    if (!commandLine.empty()) interpreter.arguments = {"/C", commandLine};
    interpreter.sharedLock = stationLock;
    interpreter.environment = environment;
    interpreter.standardOutput = standardOutput;

    Console& screen = console();
    screen.handOver();
    const ChildOutcome outcome = runChildProgram(interpreter);
    // Comes before the start error is looked at, so that the throws below leave with the console
    // taken back.
    screen.takeBack();
    if (outcome.startError == ENOMEM || outcome.startError == EAGAIN) {
        throw RunFailure(failure::outOfMemory, "runCommand");
    }
    if (outcome.startError != 0) throw RunFailure(failure::illegalFunctionCall, "runCommand");
    return outcome.exitStatus;
}

}  // namespace kwikup
