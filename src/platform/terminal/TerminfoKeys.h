#pragma once

#include "platform/terminal/KeyDecoder.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kwikup {

// The key sequences that terminfo gives for the terminal that setupterm() set up, mapped
// to PC keys; empty when no terminal is set up.
std::vector<KeySequence> terminfoKeySequences();

// Gives a string capability by its terminfo name ("kf1", "kLFT5"), nothing when absent.
using CapabilityLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The mapping behind terminfoKeySequences, from any source of capabilities.
std::vector<KeySequence> keySequencesFromCapabilities(const CapabilityLookup& lookup);

}  // namespace kwikup
