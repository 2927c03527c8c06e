#pragma once

namespace kwikup::testing {

// Frees the terminfo entry that an earlier setup loaded, so that a test process may load
// another without leaking the first.
void forgetTerminfo();

}  // namespace kwikup::testing
