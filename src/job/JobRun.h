#pragma once

#include "ground/RunState.h"

#include <string>

namespace kwikup {

// Shows the waiting screen, has the command interpreter carry out the encoding batch and
// removes the batch. The caller ends the program. Gives the batch's exit status: 0 when
// tsthost.in now holds this run's upload, 1 when the encoder or the copy failed and 2 when
// the file was not found (tsthost.in unchanged in both), anything else when the
// interpreter failed otherwise.
int runJob(RunState& state);

// Has the command interpreter carry out the encoding batch; gives its exit status.
int carryOutEncodingBatch(RunState& state);
// What the run says, once, of a 7plus look-alike in the station directory, which the job
// does not run; empty when there is none.
std::string lookalikeNotice();
// What the run says when the record of uploads could not take the job; errno tells why.
std::string recordFailureText();
// Has the command interpreter delete the encoding batch.
void removeEncodingBatch(RunState& state);

}  // namespace kwikup
