#pragma once

#include <sys/statvfs.h>

namespace kwikup::testing {

// Whether this process runs with the file tree read-only, as tests/support/confined runs it.
// What carries out made-up batch lines refuses to run anywhere else: run bare, as root, such
// a line once deleted /dev/null.
inline bool runsConfined() {
    struct statvfs root {};
    return ::statvfs("/", &root) == 0 && (root.f_flag & ST_RDONLY) != 0;
}

}  // namespace kwikup::testing
