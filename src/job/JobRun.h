#pragma once

#include "ground/RunState.h"

namespace kwikup {

// Shows the waiting screen, has the command interpreter carry out the encoding batch and
// removes the batch. The caller ends the program.
void runJob(RunState& state);

}  // namespace kwikup
