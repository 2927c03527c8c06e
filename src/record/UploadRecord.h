#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kwikup {

// The station's record of what it sent: the one source of truth for which uploads the
// station made, which reports it may answer, and what the mailbox acknowledged. A text file
// in the station directory, one entry a line, only ever appended to, so that people can
// read it and a run cut short loses at most the entry it was writing:
//
//   2027-01-02T09:31:05Z<TAB>upload<TAB>file=TOOL.ZIP<TAB>size=15000<TAB>to=SB ALL@EU
//
// The moment (UTC), the event, then fields of the event as key=value. In values, '%', tab,
// line ends and other control bytes are written as %XX, so that any value stays on its line.
inline constexpr std::string_view uploadRecordName = "uploads.rec";

struct RecordEntry {
    std::string when;
    std::string event;
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of the first field named `key`, or nothing.
    std::optional<std::string> field(std::string_view key) const;
    void setField(std::string key, std::string value);
};

// One entry as its line, without the line end.
std::string formatRecordEntry(const RecordEntry& entry);
// The entry a line holds; nothing for a line that is no entry (cut short, or edited by hand
// out of shape), which the reader passes over.
std::optional<RecordEntry> parseRecordEntry(std::string_view line);
// Every entry of a record's text, in order.
std::vector<RecordEntry> parseUploadRecord(std::string_view text);

// The moment `secondsSinceEpoch` as the record writes it: 2027-01-02T09:31:05Z.
std::string formatRecordMoment(long long secondsSinceEpoch);

}  // namespace kwikup
