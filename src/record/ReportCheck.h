#pragma once

#include "record/UploadRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// What a 7plus error report asks its sender for.
struct ReportRequest {
    // The 8.3 name of the headers, upper case.
    std::string file;
    // The original's size and time (DOS date and time) as the report gives them, if it does.
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> time;
    unsigned linesPerPart = 0;
    // Absolute code line numbers ((part - 1) * linesPerPart + line), ascending.
    std::vector<std::uint32_t> missing;
};

// The request of a report's text (a saved mail that holds one will do); nothing for text
// that holds no report, or one whose check sum shows it damaged.
std::optional<ReportRequest> readReportRequest(std::string_view text);

// Whether the station answers a report: only for a file it sent, as the record's `upload`
// entries tell, with the size and time of that upload, and for lines that upload has.
struct ReportVerdict {
    // The upload answered; nothing when the report is refused.
    std::optional<RecordEntry> upload;
    // Why it is refused, in words for the operator and short enough for a row of the screen:
    // "the report asks for lines of NOTES.TXT, which this station has not sent".
    std::string refusal;
    // The parts the missing lines belong to, from 1, ascending.
    std::vector<unsigned> parts;
};

// Pure: looks the report up in the record's entries, the latest upload first.
ReportVerdict checkReportRequest(const ReportRequest& request, const std::vector<RecordEntry>& record);

// The words for an answer: "12 lines of parts 2 and 4", "1 line of part 3".
std::string correctionSummary(const ReportRequest& request, const std::vector<unsigned>& parts);

// The time as the record and the reports write it: hexadecimal, upper case.
std::string hexTime(std::uint32_t time);

}  // namespace kwikup
