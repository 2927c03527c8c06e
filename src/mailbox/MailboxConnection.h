#pragma once

#include "mailbox/MailboxSettings.h"
#include "platform/link/Link.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kwikup {

// The station's mailbox settings: the user's for every station, then the station's own
// (mailbox.cfg in the current directory) over them. Nothing when a file holds a line that is
// no setting; `problems` then names each, with its file.
std::optional<MailboxSettings> loadMailboxSettings(std::vector<std::string>& problems);

// The text of a settings file (its first MiB); nothing when it is not there or no regular file.
std::optional<std::string> readSettingsFile(const std::string& path);

// Whether the settings name a mailbox and the station's call: what a session needs.
bool namesAMailbox(const MailboxSettings& settings);

// The link the settings name: the link program, or telnet to the address within `wait`.
// Nothing, and `why`, when it cannot be opened.
std::unique_ptr<Link> openMailboxLink(const MailboxSettings& settings, std::chrono::milliseconds wait,
                                      std::string& why);

}  // namespace kwikup
