/*
 * Reads and rewrites "key = value" settings and prepares the values a mailbox connection needs.
 * readMailboxSettings() passes each line to setMailboxSetting(), which checks a value before
 * storing it, while withMailboxSettings() changes the text itself and does no checks. The other
 * functions split an address or a command line, find the settings directory, and read the
 * password, which is kept in a file of its own. Functions that return an optional string give the
 * problem in words, and nothing when all went well.
 */
#include "mailbox/MailboxSettings.h"

#include "mailbox/MailboxKind.h"
#include "platform/LetterCase.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

// Tabs count as control bytes; bytes from 0x80 up do not, so UTF-8 text is accepted.
bool hasControlBytes(std::string_view value) {
    for (const char character : value) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// Returns where the value of `key` is stored, inside `settings`, or null for an unknown key. The
// indexes of firstLogin follow the order of the first-login questions in the mailbox table. "wait"
// is absent because it is a number.
std::string* textOf(MailboxSettings& settings, std::string_view key) {
    if (key == "mailbox") return &settings.address;
    if (key == "link-program") return &settings.linkProgram;
    if (key == "call") return &settings.call;
    if (key == "password-file") return &settings.passwordFile;
    if (key == "name") return &settings.firstLogin[0];
    if (key == "town") return &settings.firstLogin[1];
    if (key == "home-bbs") return &settings.firstLogin[2];
    if (key == "zip") return &settings.firstLogin[3];
    return nullptr;
}

}  // namespace

// On a problem the setting keeps its former value.
std::optional<std::string> setMailboxSetting(MailboxSettings& settings, std::string_view key, std::string_view value) {
    if (hasControlBytes(value)) return "a setting holds no control characters";
    if (key == "wait") {
        int seconds = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // The number has to fill the value: "30s" is refused because parsing stops at the 's', and
        // an empty value is an error as well.
        if (error != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > 3600)
            return "wait takes 1 to 3600 seconds, not '" + std::string(value) + "'";
        settings.waitSeconds = seconds;
        return std::nullopt;
    }
    std::string* text = textOf(settings, key);
    if (!text) return "there is no setting '" + std::string(key) + "'";
    // An empty value is let through and clears the setting. Checking the quotes here reports the
    // mistake with its line number when the settings are read.
    if (key == "link-program" && !value.empty() && !programWords(value)) return "link-program has an unclosed quote";
    *text = value;
    return std::nullopt;
}

// A bad line is noted and the rest is still read. When a key is repeated, the last valid line
// counts.
void readMailboxSettings(std::string_view text, MailboxSettings& settings, std::vector<std::string>& problems) {
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmedLine(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank lines and comments are counted too, so the number is the one an editor shows.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        // Only the first '=' divides the line, so a value may contain more of them.
        const std::size_t equals = line.find('=');
        std::optional<std::string> problem =
            equals == std::string_view::npos
                ? std::optional<std::string>("no '=' in it")
                : setMailboxSetting(settings, trimmedLine(line.substr(0, equals)), trimmedLine(line.substr(equals + 1)));
        if (problem) problems.push_back("line " + std::to_string(number) + ": " + *problem);
    }
}

// Comments, unknown keys and the order of lines are kept. A last line without a line end gets one.
std::string withMailboxSettings(std::string_view text, const std::vector<std::pair<std::string, std::string>>& changes) {
    std::string result;
    // Marks the changes already written, so that each appears once in the result.
    std::vector<bool> done(changes.size(), false);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t equals = line.find('=');
        const std::string_view key = equals == std::string_view::npos ? std::string_view() : trimmedLine(line.substr(0, equals));
        bool replaced = false;
        for (std::size_t at = 0; at < changes.size(); ++at) {
            if (!key.empty() && key == changes[at].first && line.find('#') != 0) {
                // The first line with the key takes the new value and later ones are dropped:
                // "wait = 10" and "wait = 20" with a change to 30 leave a single "wait = 30".
                if (!done[at]) result += changes[at].first + " = " + changes[at].second + "\n";
                done[at] = true;
                replaced = true;
            }
        }
        if (!replaced) {
            result += line;
            result += '\n';
        }
    }
    for (std::size_t at = 0; at < changes.size(); ++at) {
        // Keys that the text did not have are added at the end.
        if (!done[at]) result += changes[at].first + " = " + changes[at].second + "\n";
    }
    return result;
}

std::pair<std::string, std::string> telnetHostAndPort(std::string_view address) {
    // [v6 address]:port, host:port, host.
    if (address.starts_with('[')) {
        const std::size_t close = address.find(']');
        if (close != std::string_view::npos) {
            const std::string_view rest = address.substr(close + 1);
            // The brackets are not part of the host. Without a ":port" after them the telnet port
            // 23 is used.
            return {std::string(address.substr(1, close - 1)), rest.starts_with(':') ? std::string(rest.substr(1)) : "23"};
        }
    }
    const std::size_t colon = address.rfind(':');
    // Only a single colon divides host and port: "bbs:6300" gives "bbs" and "6300". With several
    // colons and no brackets it is a bare v6 address and is taken whole as the host.
    if (colon != std::string_view::npos && address.find(':') == colon)
        return {std::string(address.substr(0, colon)), std::string(address.substr(colon + 1))};
    return {std::string(address), "23"};
}

// Splits at blanks and tabs, with single or double quotes keeping them in a word; a backslash has
// no special meaning. Quotes may open inside a word: a"b c"d is the one word "ab cd". No shell
// expansion takes place.
std::optional<std::vector<std::string>> programWords(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char character : command) {
        if (quote) {
            if (character == quote) quote = 0;
            else word += character;
        } else if (character == '\'' || character == '"') {
            quote = character;
            // Makes an empty pair of quotes count as a word, an empty one.
            inWord = true;
        } else if (character == ' ' || character == '\t') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += character;
            inWord = true;
        }
    }
    if (quote) return std::nullopt;
    if (inWord) words.push_back(std::move(word));
    return words;
}

// A variable that is unset or holds a relative path is passed over. The result is empty when
// neither gives an absolute path, so the caller has to check for that.
std::string userSettingsDirectory() {
    if (const char* configuration = std::getenv("XDG_CONFIG_HOME"); configuration && configuration[0] == '/')
        return std::string(configuration) + "/kwikup";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.config/kwikup";
    return {};
}

std::optional<std::string> readPasswordFile(const std::string& path, std::string& password) {
    // O_NONBLOCK keeps the open from hanging on a named pipe, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0) return "cannot open the password file " + path + ": " + std::strerror(errno);
    struct stat status {};
    std::optional<std::string> refusal;
    // The checks look at the open descriptor, not the path, so they apply to the very file that is
    // read below.
    if (::fstat(file, &status) != 0) {
        refusal = "cannot read the password file " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        refusal = "the password file " + path + " is no regular file";
    } else if (status.st_uid != ::geteuid()) {
        refusal = "the password file " + path + " belongs to another user";
    } else if ((status.st_mode & 077) != 0) {
        refusal = "the password file " + path + " may be read by others (chmod 600 it)";
    }
    std::string text;
    if (!refusal) {
        char block[1024];
        for (;;) {
            const ssize_t got = ::read(file, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            // Ends at the end of the file, on an error, or once more than 4096 bytes are held, so
            // at most 5120 bytes are read.
            if (got <= 0 || text.size() > 4096) break;
            text.append(block, static_cast<std::size_t>(got));
        }
    }
    ::close(file);
    if (refusal) return refusal;
    // Only the first line counts. `password` is set before the checks that follow, so the caller
    // should use it only when nothing is returned.
    password = text.substr(0, text.find_first_of("\r\n"));
    if (password.empty()) return "the password file " + path + " holds no password";
    if (hasControlBytes(password)) return "the password in " + path + " holds control characters";
    return std::nullopt;
}

// Cuts the call sign at the first '-', so "db0tst-7" becomes "DB0TST"; without a '-' all of it is
// kept.
std::string bareCallSign(std::string_view call) { return upperCased(call.substr(0, call.find('-'))); }

}  // namespace kwikup
