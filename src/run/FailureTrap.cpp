/*
 * Brings the ways a run can end together in one exit. runUnderTrap runs a step and turns the
 * exception that leaves it into an ending; the endings meet in finishProgram, which throws
 * ProgramExit. They share state.trap: pendingFailure decides whether the closing prompt may
 * appear, and trapArmed and trapRunning let the trap start once at most.
 */
#include "run/FailureTrap.h"

#include "console/Console.h"
#include "files/TextFile.h"
#include "ground/FailureMessages.h"

#include <exception>
#include <string>

namespace kwikup {

namespace {

// pendingFailure while the break ending runs: not a failure number, and not 0.
constexpr std::uint16_t breakPending = 0xFFFF;

// Lets the keys of the closing prompt's own line go up before the key is awaited.
constexpr std::uint64_t closingPromptDelayTicks = 9;

void showClosingPrompt(RunState& state) {
    Console& screen = console();
    if (state.trap.pendingFailure == 0 || !screen.standardStreamsAreConsole()) return;
    screen.writeStandardOutput("\r\nHit any key to return to system");
    screen.delay(closingPromptDelayTicks);
    screen.discardTypeAhead();
    screen.takeAnyKey();
    screen.writeStandardOutput("\r\n");
}

// The steps that every ending shares: files closed, the closing prompt, the console
// given back, exit.
[[noreturn]] void finishProgram(RunState& state) {
    // Closed first, since the prompt may wait for a key without limit.
    textFile().closeAll();
    showClosingPrompt(state);
    console().release();
    throw ProgramExit{};
}

[[noreturn]] void reportFailure(RunState& state, std::uint16_t number, const std::string& location) {
    state.trap.pendingFailure = number;
    std::string report = "\r\n";
    report += failureText(number);
    report += " in ";
    report += location;
    report += "\r\n";
    console().writeStandardOutput(report);
    finishProgram(state);
}

// Ends through endProgram, which sets pendingFailure to 0, so no closing prompt follows.
[[noreturn]] void runTrap(RunState& state) {
    Console& screen = console();
    screen.clearWindow();
    screen.beep();
    screen.printLine("Try again and don't forget to configure!");
    screen.pause(3);
    endProgram(state);
}

}  // namespace

void armFailureTrap(RunState& state) { state.trap.trapArmed = true; }

void endProgram(RunState& state) {
    state.trap.pendingFailure = 0;
    finishProgram(state);
}

void takeFailure(RunState& state, const RunFailure& failure) {
    state.trap.pendingFailure = failure.failureNumber;
    // trapRunning is not cleared afterwards, so a failure inside the trap goes to the report
    // instead of starting the trap again. Failures numbered from firstInternal up go there at
    // once.
    if (state.trap.trapArmed && !state.trap.trapRunning && failure.failureNumber < failure::firstInternal) {
        state.trap.trapRunning = true;
        runUnderTrap(state, [&] { runTrap(state); });
    } else {
        runUnderTrap(state, [&] { reportFailure(state, failure.failureNumber, failure.operation); });
    }
    std::terminate();  // every road above ends in ProgramExit
}

void endByBreakKey(RunState& state) {
    Console& screen = console();
    screen.discardTypeAhead();
    screen.writeStandardOutput("*Break*");
    // Not 0, so the closing prompt can follow the break.
    state.trap.pendingFailure = breakPending;
    finishProgram(state);
}

void endByInternalFailure(RunState& state, const char* what) {
    reportFailure(state, failure::firstInternal, what);
}

void runUnderTrap(RunState& state, const std::function<void()>& step) {
    // A catch clause does not cover its sibling handlers, so each ending runs in a runUnderTrap of
    // its own: a break during endProgram, say, still reaches endByBreakKey. A step that returns
    // normally simply returns from here.
    try {
        step();
    } catch (const RunFailure& failure) {
        takeFailure(state, failure);
    } catch (const BreakRequested&) {
        runUnderTrap(state, [&] { endByBreakKey(state); });
    } catch (const KeyboardEnded&) {
        runUnderTrap(state, [&] { endProgram(state); });
    } catch (const ProgramExit&) {
        throw;
    } catch (const std::exception& unexpected) {
        runUnderTrap(state, [&] { endByInternalFailure(state, unexpected.what()); });
    }
}

}  // namespace kwikup
