#pragma once

#include "ground/RunState.h"

#include <string>
#include <string_view>

namespace kwikup {

// Writes dummy2.txt, the mail that announces the file: the destination, the subject, the
// banner, the name and the description, the two footer lines and "/EX". For an answered
// report it announces the correction: "Info TOOL.COR 7+", "Correction for: TOOL.ZIP".
void writeInfoMail(const RunState& state);

// The correction file's name for the 8.3 name of an upload: TOOL.ZIP gives TOOL.COR.
std::string correctionNameOf(std::string_view file);

}  // namespace kwikup
