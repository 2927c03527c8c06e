#pragma once

#include <string>
#include <string_view>

namespace kwikup {

// The longest title a mailbox keeps: it cuts the line after the send command there.
inline constexpr std::size_t longestMailboxTitle = 60;

// A name in at most `length` characters for a title: its start, "~" and its last eight
// characters (which tell the kind of file, ".tar.gz"), or its start alone when even that is
// too long. A name that fits stays as it is.
inline std::string titleNameOf(std::string_view name, std::size_t length) {
    constexpr std::size_t keptEnd = 8;
    if (name.size() <= length) return std::string(name);
    if (length <= keptEnd + 1) return std::string(name.substr(0, length));
    return std::string(name.substr(0, length - keptEnd - 1)) + "~" + std::string(name.substr(name.size() - keptEnd));
}

}  // namespace kwikup
