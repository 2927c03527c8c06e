/*
 * Converts record entries to lines of text and back. formatRecordEntry escapes what would break
 * the line or field structure, and parseRecordEntry splits at the tabs first and unescapes
 * afterwards, so a tab inside a value cannot be taken for a separator. parseUploadRecord applies
 * this line by line and leaves out lines that do not parse.
 */
#include "record/UploadRecord.h"

#include <cstdio>
#include <ctime>

namespace kwikup {

namespace {

// '%' is escaped because it starts an escape. Bytes from 0x80 up stay as they are, so UTF-8 text
// remains readable; the parameter is unsigned because those bytes would be below 0x20 as a signed
// char.
bool isEscaped(unsigned char byte) {
    return byte == '%' || byte < 0x20 || byte == 0x7F;
}

std::string escapeValue(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(value.size());
    for (const char character : value) {
        const auto byte = static_cast<unsigned char>(character);
        if (isEscaped(byte)) {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0x0F];
        } else {
            escaped += character;
        }
    }
    return escaped;
}

int hexDigit(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    return -1;
}

// Undoes escapeValue: "50%25" becomes "50%". A '%' without two hex digits after it makes the whole
// value invalid; lower-case digits are accepted as well.
std::optional<std::string> unescapeValue(std::string_view value) {
    std::string plain;
    plain.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '%') {
            plain += value[at];
            continue;
        }
        if (at + 2 >= value.size()) return std::nullopt;
        const int high = hexDigit(value[at + 1]);
        const int low = hexDigit(value[at + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        plain += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return plain;
}

// Gives at least one piece and keeps empty ones, so two tabs in a row yield an empty piece, which
// parseRecordEntry refuses as a field. The pieces point into `line` and must not outlive it.
std::vector<std::string_view> splitAtTabs(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        pieces.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return pieces;
        start = tab + 1;
    }
}

// Visible ASCII without '=' and '%', for the moment, the event and the keys, which are read
// without unescaping.
bool isPlainWord(std::string_view word) {
    if (word.empty()) return false;
    for (const char character : word) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte <= ' ' || byte >= 0x7F || character == '=' || character == '%') return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> RecordEntry::field(std::string_view key) const {
    for (const auto& [name, value] : fields) {
        if (name == key) return value;
    }
    return std::nullopt;
}

// Replaces the first field of that name in its place, so the order of the fields is kept; a new
// key goes to the end.
void RecordEntry::setField(std::string key, std::string value) {
    for (auto& [name, old] : fields) {
        if (name == key) {
            old = std::move(value);
            return;
        }
    }
    fields.emplace_back(std::move(key), std::move(value));
}

std::string formatRecordEntry(const RecordEntry& entry) {
    std::string line = escapeValue(entry.when);
    line += '\t';
    line += escapeValue(entry.event);
    for (const auto& [key, value] : entry.fields) {
        line += '\t';
        line += escapeValue(key);
        line += '=';
        line += escapeValue(value);
    }
    return line;
}

std::optional<RecordEntry> parseRecordEntry(std::string_view line) {
    // Text with CRLF line ends leaves a '\r' here, which would otherwise become part of the last
    // value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> pieces = splitAtTabs(line);
    if (pieces.size() < 2 || !isPlainWord(pieces[0]) || !isPlainWord(pieces[1])) return std::nullopt;
    RecordEntry entry;
    entry.when = std::string(pieces[0]);
    entry.event = std::string(pieces[1]);
    for (std::size_t at = 2; at < pieces.size(); ++at) {
        // Only the first '=' separates, so a value may hold more of them: "to=A=B" is the key "to"
        // with the value "A=B".
        const std::size_t equals = pieces[at].find('=');
        if (equals == std::string_view::npos || !isPlainWord(pieces[at].substr(0, equals))) return std::nullopt;
        std::optional<std::string> value = unescapeValue(pieces[at].substr(equals + 1));
        if (!value) return std::nullopt;
        entry.fields.emplace_back(std::string(pieces[at].substr(0, equals)), std::move(*value));
    }
    return entry;
}

std::vector<RecordEntry> parseUploadRecord(std::string_view text) {
    std::vector<RecordEntry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without its line end was cut short while it was written.
        if (end == std::string_view::npos) break;
        if (std::optional<RecordEntry> entry = parseRecordEntry(text.substr(0, end))) {
            entries.push_back(std::move(*entry));
        }
        text.remove_prefix(end + 1);
    }
    return entries;
}

std::string formatRecordMoment(long long secondsSinceEpoch) {
    const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm parts{};
    gmtime_r(&moment, &parts);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so second 0 gives 1970-01-01T00:00:00Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace kwikup
