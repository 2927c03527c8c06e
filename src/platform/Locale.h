#pragma once

namespace kwikup {

// Whether the locale's character set is UTF-8, as the terminal's bytes are then read and
// written.
bool localeIsUtf8();

}  // namespace kwikup
