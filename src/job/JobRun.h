#pragma once

#include "run/RunState.h"

namespace kwikup {

// Shows the waiting screen, has the command interpreter carry out the encoding batch,
// removes the batch and ends the program. Does not return.
[[noreturn]] void runJob(RunState& state);

}  // namespace kwikup
