#pragma once

#include "ground/RunFailure.h"
#include "ground/RunState.h"

#include <functional>

namespace kwikup {

// Unwinds to main once the program has ended; main then returns exit status 0.
struct ProgramExit {};

// From here to the end every RunFailure of a host operation ends in the trap.
void armFailureTrap(RunState& state);

// The normal end: every file written out and closed, the console given back.
[[noreturn]] void endProgram(RunState& state);

// Runs `step` and takes every way it can end: a RunFailure through the trap or the
// failure report, the break key through the break ending, keyboard input that has run
// out through the normal end. Each of them ends by throwing ProgramExit.
void runUnderTrap(RunState& state, const std::function<void()>& step);

// Takes a failure: the trap when it is armed and free, otherwise the failure report.
[[noreturn]] void takeFailure(RunState& state, const RunFailure& failure);
[[noreturn]] void endByBreakKey(RunState& state);
// An exception that is not a RunFailure: an internal failure of the program.
[[noreturn]] void endByInternalFailure(RunState& state, const char* what);

}  // namespace kwikup
