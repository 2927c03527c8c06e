#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace kwikup::testing {

// Where tests make their stations and scratch directories: $TMPDIR when it is short and
// plain, else /tmp. Tests spell station paths as DOS names and hand them to the programs,
// so a '+', a second dot or a long $TMPDIR would change what they test.
inline std::filesystem::path temporaryRoot() {
    constexpr std::size_t longestPlainRoot = 40;
    const char* variable = std::getenv("TMPDIR");
    if (variable == nullptr) return "/tmp";
    const std::string_view root(variable);
    bool plain = !root.empty() && root.front() == '/' && root.size() <= longestPlainRoot;
    for (char c : root) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '/' || c == '_' || c == '-';
        plain = plain && allowed;
    }
    return plain && std::filesystem::is_directory(root) ? std::filesystem::path(root) : std::filesystem::path("/tmp");
}

}  // namespace kwikup::testing
