/*
 * Frees the current terminfo entry, doing nothing if none is loaded.
 */
#include "support/Terminfo.h"

#include <term.h>

namespace kwikup::testing {

void forgetTerminfo() {
    if (cur_term != nullptr) del_curterm(cur_term);
}

}  // namespace kwikup::testing
