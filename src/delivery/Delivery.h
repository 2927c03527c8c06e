#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kwikup {

// --deliver: the queued uploads go to the station's mailbox message by message, each
// acknowledged and then read back; the record says what went, so that a run cut short is
// taken up where it stopped. --queue lists what waits.

struct DeliveryRequest {
    // Read every message back and compare it with what was sent.
    bool verify = true;
    // A file for the session's transcript (the password hidden); empty for none.
    std::string transcript;
};

enum class DeliveryOutcome {
    delivered,
    notConfigured,
    loginRefused,
    messageRefused,
    connectionLost,
    verificationFailed,
    // The record or the outbox could not be written.
    stationFailed,
};

DeliveryOutcome deliverUploads(const DeliveryRequest& request);

// The queue on the standard output; false when the record cannot be read.
bool listQueue();

// Writes `changes` (setting, value) into the station's mailbox settings, or those of every
// station; the reason when they are refused or cannot be written.
std::optional<std::string> changeMailboxSettings(const std::vector<std::pair<std::string, std::string>>& changes,
                                                 bool forEveryStation);

}  // namespace kwikup
