#pragma once

#include "ground/RunState.h"

namespace kwikup {

// Fills slots 1 to 8 of the definition lines from format.def.
void readDefinitionFile(RunState& state);

// Writes slots 1 to 8 as the eight lines of format.def, replacing what it held.
void writeDefinitionFile(RunState& state);

}  // namespace kwikup
