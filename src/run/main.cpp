#include "console/Console.h"
#include "platform/BundledPrograms.h"
#include "platform/DirectoryLock.h"
#include "platform/ReplacementFile.h"
#include "platform/TerminalDevice.h"
#include "run/RunSequence.h"
#include "ground/RunState.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include <unistd.h>

int main() {
    std::setlocale(LC_CTYPE, "");
    kwikup::offerBundledPrograms(KWIKUP_INTERPRETER_FROM_PROGRAM);
    // A write past the file-size limit fails like one on a full disk instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    kwikup::TerminalDevice device;
    if (const auto size = device.displaySize();
        size && (size->columns < kwikup::screenColumns || size->rows < kwikup::screenRows)) {
        const std::string message = "\r\nKWIKUP needs a terminal of at least 80 columns and 25 rows; this one has " +
                                    std::to_string(size->columns) + " columns and " + std::to_string(size->rows) +
                                    " rows.\r\n";
        [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, message.data(), message.size());
        return 0;
    }
    // One run at a time in a station directory: the job files of two would mix. The lock is
    // kwikup's alone and goes with it, so that a run that was killed never blocks the next.
    kwikup::DirectoryLock station(".");
    if (station.outcome() == kwikup::DirectoryLock::Outcome::heldElsewhere) {
        const std::string message =
            "\r\nKWIKUP is already running in this directory; try again when that run has ended.\r\n";
        [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, message.data(), message.size());
        return 0;
    }
    // Where no lock can be had, a run elsewhere may be making its files here.
    if (station.outcome() == kwikup::DirectoryLock::Outcome::taken) kwikup::removeLeftoverReplacementFiles(".");
    std::set_terminate([] {
        kwikup::restoreTerminalAfterCrash();
        std::abort();
    });
    device.start();
    kwikup::Console console(device);
    kwikup::ConsoleInstallation installation(console);
    kwikup::RunState state;
    kwikup::runProgram(state);
    return 0;
}
