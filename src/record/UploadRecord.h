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
//
// An `upload` entry is written once the job has made tsthost.in of an upload; its fields:
//   file   the name the 7plus headers carry (8.3, upper case), which reports name again
//   name   the original name that part 1 carries (the bare name, case kept)
//   path   the host path the encoder read, absolute
//   size   the original's size in bytes
//   time   the original's time as 7plus reports carry it: the DOS date and time, hexadecimal
//   lines  code lines per part
//   parts  the number of parts of the whole file
//   sent   the parts sent, when only some were sent again (`2,4-6`)
//   to     the destination, the mailbox send command
//   description  the info mail's description
// A `correction` entry is written for a report answered: `file`, `path`, `size`, `time` and
// `lines` of the upload it answers, `missing` the number of code lines sent again, `parts`
// the parts they belong to (`2,4`), `to`.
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
