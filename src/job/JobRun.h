#pragma once

#include "ground/RunState.h"

namespace kwikup {

// Shows the waiting screen, has the command interpreter carry out the encoding batch and
// removes the batch. The caller ends the program.
void runJob(RunState& state);

// Has the command interpreter carry out the encoding batch.
void carryOutEncodingBatch(RunState& state);
// Has the command interpreter delete the encoding batch.
void removeEncodingBatch(RunState& state);

}  // namespace kwikup
