#pragma once

#include <cstdint>
#include <exception>

namespace kwikup {

// The one failure value of the system. Raised by every failing host operation and
// caught by the failure trap alone. Numbers 1 to 255 are host failures, which the trap
// takes; 256 and above are internal failures, which end in the failure report.
class RunFailure : public std::exception {
public:
    RunFailure(std::uint16_t number, const char* failedOperation) noexcept
        : failureNumber(number), operation(failedOperation) {}

    const char* what() const noexcept override;

    std::uint16_t failureNumber;
    // Names the operation that failed, for the location part of the failure report.
    const char* operation;
};

}  // namespace kwikup
