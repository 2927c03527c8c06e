#pragma once

#include "ground/RunFailure.h"

#include <cstdint>
#include <functional>

namespace kwikup::testing {

// The number of the RunFailure that the action raises, 0 when it raises none.
inline std::uint16_t failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RunFailure& failure) {
        return failure.failureNumber;
    }
    return 0;
}

}  // namespace kwikup::testing
