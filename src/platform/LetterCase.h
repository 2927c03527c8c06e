#pragma once

#include <string>
#include <string_view>

namespace kwikup {

// Letter case as DOS has it: only the 26 ASCII letters come in two cases; every other
// byte, accented letters included, stays as it is.
inline char upperCased(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char lowerCased(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upperCased(c);
    return result;
}

inline std::string lowerCased(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = lowerCased(c);
    return result;
}

// Whether two names are the same without regard to letter case.
inline bool sameWithoutCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperCased(a[i]) != upperCased(b[i])) return false;
    }
    return true;
}

}  // namespace kwikup
