/*
 * Gathers the mailbox settings from up to two files and opens the link they describe. The caller
 * loads them first, can ask namesAMailbox whether they suffice, and then opens the link; missing
 * files are no error and leave the settings at their defaults.
 */
#include "mailbox/MailboxConnection.h"

#include "platform/files/RegularFile.h"
#include "platform/link/ProgramLink.h"
#include "platform/link/TelnetLink.h"

#include <cerrno>

#include <unistd.h>

namespace kwikup {

std::optional<std::string> readSettingsFile(const std::string& path) {
    return readRegularFile(path, std::size_t{1} << 20);
}

std::optional<MailboxSettings> loadMailboxSettings(std::vector<std::string>& problems) {
    MailboxSettings settings;
    std::vector<std::string> places;
    if (const std::string directory = userSettingsDirectory(); !directory.empty())
        places.push_back(directory + "/" + std::string(mailboxSettingsName));
    places.emplace_back(mailboxSettingsName);
    for (const std::string& place : places) {
        const std::optional<std::string> text = readSettingsFile(place);
        if (!text) continue;
        std::vector<std::string> found;
        // Both files are read into the same settings, so the order of `places` decides which one
        // prevails.
        readMailboxSettings(*text, settings, found);
        for (const std::string& problem : found) problems.push_back(place + ": " + problem);
    }
    // Tested after the loop so that the problems of both files are reported together. Entries
    // already in `problems` count as well, so it should come in empty.
    if (!problems.empty()) return std::nullopt;
    return settings;
}

bool namesAMailbox(const MailboxSettings& settings) {
    return !settings.call.empty() && (!settings.address.empty() || !settings.linkProgram.empty());
}

std::unique_ptr<Link> openMailboxLink(const MailboxSettings& settings, std::chrono::milliseconds wait,
                                      std::string& why) {
    // A link program takes precedence over an address, and `wait` does not apply to it.
    if (!settings.linkProgram.empty())
        return openProgramLink(programWords(settings.linkProgram).value_or(std::vector<std::string>{}), why);
    const auto [host, port] = telnetHostAndPort(settings.address);
    return openTelnetLink(host, port, LinkClock::now() + wait, why);
}

}  // namespace kwikup
