#pragma once

#include "ground/RunState.h"

#include <optional>
#include <string>
#include <string_view>

namespace kwikup {

// The warning for a line of a message that the mailbox would obey rather than store: one
// beginning with /EX (the end of the message) or /AB (its cancelling), in any letter case,
// or holding a Ctrl-Z (an end as well). What follows an early end is run as commands.
std::optional<std::string> mailboxCommandRefusal(std::string_view line);

// The same for a line that the encoder also writes from its template into every part: a
// line beginning with "@@" begins another section there, and the %-codes are filled in.
std::optional<std::string> templateLineRefusal(std::string_view line);

// The warning for the slots of the definition file that go into every message as they
// stand (the empty head line and the two footer lines), naming its line of format.def;
// nothing when all of them are taken.
std::optional<std::string> definitionLinesRefusal(const DefinitionLines& lines);

}  // namespace kwikup
