#include "console/Console.h"
#include "ground/RunState.h"
#include "platform/WholeWrite.h"
#include "platform/files/ReplacementFile.h"
#include "platform/processes/BundledPrograms.h"
#include "platform/processes/DirectoryLock.h"
#include "platform/terminal/LineWrap.h"
#include "platform/terminal/TerminalDevice.h"
#include "run/CommandLine.h"
#include "run/DeliveryRun.h"
#include "run/FetchRun.h"
#include "run/RunSequence.h"
#include "run/ScriptedRun.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int runScreen(kwikup::TerminalDevice& device, kwikup::RunState& state) {
    std::set_terminate([] {
        kwikup::restoreTerminalAfterCrash();
        std::abort();
    });
    device.start();
    kwikup::Console console(device);
    kwikup::ConsoleInstallation installation(console);
    kwikup::runProgram(state);
    return kwikup::exitStatus::done;
}

}  // namespace

int main(int argc, char** argv) {
    using kwikup::CommandLine;
    namespace exitStatus = kwikup::exitStatus;
    std::setlocale(LC_CTYPE, "");
    kwikup::offerBundledPrograms(KWIKUP_INTERPRETER_FROM_PROGRAM);
    CommandLine line;
    try {
        line = kwikup::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const kwikup::UsageError& error) {
        kwikup::writeWhole(STDERR_FILENO, "kwikup: " + std::string(error.what()) + "\n" + std::string(kwikup::usageText) +
                                    "Try 'kwikup --help' for more information.\n");
        return exitStatus::usage;
    }
    if (line.action == CommandLine::Action::help) {
        kwikup::writeWhole(STDOUT_FILENO, kwikup::helpText());
        return exitStatus::done;
    }
    if (line.action == CommandLine::Action::version) {
        kwikup::writeWhole(STDOUT_FILENO, kwikup::versionText());
        return exitStatus::done;
    }
    // A write past the file-size limit fails like one on a full disk instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const bool onScreen = line.action == CommandLine::Action::screenRun;
    std::optional<kwikup::TerminalDevice> device;
    if (onScreen) {
        device.emplace();
        if (const auto size = device->displaySize();
            size && (size->columns < kwikup::screenColumns || size->rows < kwikup::screenRows)) {
            // On the terminal in lines of its width, so that no word is broken by its wrap.
            const int width = ::isatty(STDERR_FILENO) ? size->columns : std::numeric_limits<int>::max();
            std::string message = "\r\n";
            for (const std::string& text :
                 kwikup::wrapAtBlanks("KWIKUP needs a terminal of at least 80 columns and 25 rows; this one has " +
                                          std::to_string(size->columns) + " columns and " +
                                          std::to_string(size->rows) + " rows.",
                                      width)) {
                message += text + "\r\n";
            }
            kwikup::writeWhole(STDERR_FILENO, message);
            return exitStatus::terminalTooSmall;
        }
    }
    // One run at a time in a station directory: the job files of two would mix. The lock goes
    // with kwikup and the batch it runs, so that a run that was killed blocks the next only
    // while its batch still works.
    kwikup::DirectoryLock station(".");
    if (station.outcome() == kwikup::DirectoryLock::Outcome::heldElsewhere) {
        kwikup::writeWhole(STDERR_FILENO,
                 "\r\nKWIKUP is already running in this directory; try again when that run has ended.\r\n");
        return exitStatus::alreadyRunning;
    }
    // Where no lock can be had, a run elsewhere may be making its files here.
    if (station.outcome() == kwikup::DirectoryLock::Outcome::taken) kwikup::removeLeftoverReplacementFiles(".");
    kwikup::RunState state;
    state.stationLock = station.descriptor();
    if (line.partSize) state.partSize = *line.partSize;
    state.chosenParts = line.chosenParts;
    if (line.action == CommandLine::Action::fetch) return kwikup::runFetchCommand(state, line);
    if (line.action == CommandLine::Action::deliver || line.action == CommandLine::Action::listQueue ||
        line.action == CommandLine::Action::configureMailbox)
        return kwikup::runDeliveryCommand(line);
    if (onScreen) return runScreen(*device, state);
    return kwikup::runScripted(state, line);
}
