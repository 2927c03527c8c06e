#pragma once

#include "ground/RunState.h"

namespace kwikup {

// Writes dummy1.bat, which encodes the file and joins the upload file and the info mail
// into tsthost.in, and error.bat, which removes the info mail when the file is missing.
void writeBatchFiles(RunState& state);

}  // namespace kwikup
