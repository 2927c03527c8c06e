#pragma once

#include "platform/link/Link.h"

namespace kwikup {

// Waits until `descriptor` can be read or written (`forWriting`), or the deadline passes;
// false when the time ran out.
bool awaitDescriptor(int descriptor, bool forWriting, LinkClock::time_point deadline);

// Reads one chunk from the non-blocking `descriptor` into `into`, waiting until `deadline`.
Link::Reading readChunk(int descriptor, std::string& into, LinkClock::time_point deadline);

// Writes all of `bytes` to the non-blocking `descriptor` by `deadline`.
bool writeAll(int descriptor, std::string_view bytes, LinkClock::time_point deadline);

}  // namespace kwikup
