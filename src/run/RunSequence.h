#pragma once

#include "ground/RunState.h"

namespace kwikup {

class Console;

// The title bar, the text window and the two lines of the start screen, on the blue screen.
void showStartScreen(Console& screen);

// The steps between the answers and the job run, which both front ends take: the names
// derived, the info mail, format.def with this run's destination, the two batch files.
void writeJobFiles(RunState& state);

// The fixed order of the steps of a run, from the blue screen to the end of the program.
void runSequence(RunState& state);

// The whole program once the console is in place: the run sequence and every way it ends.
// Returns when the program has ended.
void runProgram(RunState& state);

}  // namespace kwikup
