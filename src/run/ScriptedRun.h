#pragma once

#include "ground/RunState.h"
#include "run/CommandLine.h"

namespace kwikup {

// The job without the screen: --configure's definition file, then the answers given on the
// command line checked as the questions check them, the same job files and the same batch.
// What it has to say goes to the standard error; the result is the exit status. The
// command line's values are taken as the keyboard would have typed them (typedText).
int runScripted(RunState& state, const CommandLine& line);

}  // namespace kwikup
