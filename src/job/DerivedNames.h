#pragma once

#include "ground/RunState.h"

#include <string>
#include <string_view>

namespace kwikup {

// Upper-cases the 26 ASCII letters; every other byte stays as it is.
std::string upperCase(std::string_view text);

// Upper-cases the file name and takes what follows its last backslash or slash as the bare
// name.
void deriveBaseName(RunState& state);

// The encoder's upload file: the bare name less its last four characters, then ".upl".
// A bare name under four characters raises RunFailure.
void deriveUploadName(RunState& state);

}  // namespace kwikup
