#pragma once

#include "ground/RunState.h"

namespace kwikup {

// Asks for the two footer lines added to every message and writes a fresh definition file.
void runConfigurationDialogue(RunState& state);

// Writes a fresh definition file around the two footer lines in slots 6 and 7, as the
// dialogue does once they are typed.
void writeFreshDefinitionFile(RunState& state);

}  // namespace kwikup
