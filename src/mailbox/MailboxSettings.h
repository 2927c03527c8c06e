#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// How the station reaches its mailbox: kept in the station directory, or in the user's
// configuration directory for every station, as `key = value` lines. The password is not
// kept here: only the file that holds it.
inline constexpr std::string_view mailboxSettingsName = "mailbox.cfg";

struct MailboxSettings {
    // host or host:port, telnet; or the program whose standard input and output are the link.
    std::string address;
    std::string linkProgram;
    std::string call;
    std::string passwordFile;
    // A first login's answers: name, town, home mailbox, ZIP code.
    std::array<std::string, 4> firstLogin;
    // How long the mailbox may take to answer, in seconds.
    int waitSeconds = 60;
};

// A call sign as mailboxes compare it: the SSID (-1 … -15) left off, in upper case.
std::string bareCallSign(std::string_view call);

// Sets `key` to `value`; the reason when the key is none or the value does not do.
std::optional<std::string> setMailboxSetting(MailboxSettings& settings, std::string_view key, std::string_view value);

// The settings `text` holds, over `settings`; a line that is no setting is named in `problems`.
void readMailboxSettings(std::string_view text, MailboxSettings& settings, std::vector<std::string>& problems);

// `text` with each of `changes` set: a line of the key replaced, a new one added.
std::string withMailboxSettings(std::string_view text, const std::vector<std::pair<std::string, std::string>>& changes);

// The host and port of a telnet address (port 23 when none is given).
std::pair<std::string, std::string> telnetHostAndPort(std::string_view address);

// The words of a link program's command line: blanks separate them; single or double
// quotes keep blanks within one. No shell reads it.
std::optional<std::vector<std::string>> programWords(std::string_view command);

// Where the settings for every station are kept: $XDG_CONFIG_HOME/kwikup, else
// ~/.config/kwikup; empty when neither is known.
std::string userSettingsDirectory();

// Reads the password from the first line of the file at `path`. Refused, with the reason,
// when the file is no regular file of this user's or group or others may read it, as ssh
// refuses a key file.
std::optional<std::string> readPasswordFile(const std::string& path, std::string& password);

}  // namespace kwikup
