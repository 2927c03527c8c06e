#pragma once

#include "platform/FailureNumbers.h"

#include <cstdint>
#include <string_view>

namespace kwikup {

// The text of a failure number; "Unprintable error" for a number without a text.
std::string_view failureText(std::uint16_t failureNumber);

}  // namespace kwikup
