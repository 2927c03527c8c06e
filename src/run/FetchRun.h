#pragma once

#include "ground/RunState.h"
#include "run/CommandLine.h"

namespace kwikup {

// --fetch: the settings given are kept first; then the station's new messages are read into
// its inbox, their 7plus files taken out and decoded, and what came is told per message and
// per file. With --answer, the error reports for files the station sent are answered and
// delivered. The result is the exit status.
int runFetchCommand(RunState& state, const CommandLine& line);

}  // namespace kwikup
