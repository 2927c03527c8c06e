#pragma once

#include <string_view>

namespace kwikup::testing {

// Whether the names in a batch text can only lie below the working directory: no `..`, and
// no `/` or `\` that begins a name (after a blank, `>`, `+`, a drive or the start). Random
// batches are carried out for real, as root on CI: one that may name `/` or `\*.*` is
// left out rather than let loose on the machine.
inline bool namesStayBelowTheDirectory(std::string_view text) {
    if (text.find("..") != std::string_view::npos) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '/' && text[i] != '\\') continue;
        const char before = i == 0 ? ' ' : text[i - 1];
        const bool inName = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                            (before >= '0' && before <= '9') || before == '_' || before == '-';
        if (!inName) return false;
    }
    return true;
}

}  // namespace kwikup::testing
