#pragma once

#include "ground/RunState.h"

namespace kwikup {

// Asks for the two footer lines added to every message and writes a fresh definition file.
void runConfigurationDialogue(RunState& state);

}  // namespace kwikup
