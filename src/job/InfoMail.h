#pragma once

#include "ground/RunState.h"

namespace kwikup {

// Writes dummy2.txt, the mail that announces the file: the destination, the subject, the
// banner, the name and the description, the two footer lines and "/EX".
void writeInfoMail(const RunState& state);

}  // namespace kwikup
