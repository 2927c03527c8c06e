/*
 * Reads one number from a process's stat line under /proc, opening the file anew on each call; a
 * process that is gone, a line too short or a field that is no plain number gives nothing.
 */
#include "platform/ProcessTable.h"

#include <algorithm>
#include <charconv>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace kwikup {

std::optional<unsigned long long> processStatField(std::string_view process, int field) {
    const std::string statPath = "/proc/" + std::string(process) + "/stat";
    const int file = ::open(statPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    char buffer[1024];
    const ssize_t count = ::read(file, buffer, sizeof buffer);
    ::close(file);
    if (count <= 0) return std::nullopt;
    std::string_view line(buffer, static_cast<std::size_t>(count));
    // The program's name in parentheses may hold blanks and parentheses; the fields behind
    // it begin with the third.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string_view::npos) return std::nullopt;
    line.remove_prefix(nameEnd + 1);
    // Each round drops one field: for field 4 of "7 (a b) S 1 7", " S 1 7" is left here, round 3
    // drops S and round 4 reads 1.
    for (int at = 3; at <= field; ++at) {
        const std::size_t begin = line.find_first_not_of(' ');
        if (begin == std::string_view::npos) return std::nullopt;
        line.remove_prefix(begin);
        const std::size_t end = std::min(line.find(' '), line.size());
        if (at == field) {
            unsigned long long value = 0;
            auto [rest, error] = std::from_chars(line.data(), line.data() + end, value);
            // The whole field must be digits, so a state letter or a negative number gives
            // nothing.
            if (error != std::errc() || rest != line.data() + end) return std::nullopt;
            return value;
        }
        line.remove_prefix(end);
    }
    return std::nullopt;
}

}  // namespace kwikup
