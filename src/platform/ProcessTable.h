#pragma once

#include <optional>
#include <string_view>

namespace kwikup {

// The fields of /proc/PID/stat, numbered from 1 as proc(5) numbers them.
inline constexpr int parentField = 4;
// When the process started, in clock ticks since the boot.
inline constexpr int startField = 22;

// A numeric field, 3 or later, of the host's process table line for `process` ("self" or a
// process number); nothing where the host does not tell.
std::optional<unsigned long long> processStatField(std::string_view process, int field);

}  // namespace kwikup
