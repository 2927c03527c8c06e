#pragma once

#include <string_view>

namespace kwikup::testing {

// Whether the names in a batch text can only lie below the working directory: no `..` and
// no `/` or `\` at all. Random batches run confined (tests/support/confined); this is the
// second line. A separator cannot be let through by what stands before it: the interpreter
// ends a command's name at `/`, `\`, `:` and more, so `del/dev/null`, `erase/etc/*.*` and
// `del:x\` name the root, and which word is a command depends on the whole line.
inline bool namesStayBelowTheDirectory(std::string_view text) {
    return text.find("..") == std::string_view::npos && text.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace kwikup::testing
