#pragma once

#include "fetch/InboxProcessing.h"
#include "record/UploadRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The error reports of downloads left incomplete, mailed back to the stations that sent
// them as operators do: to the sender, titled with the report's name, the report as the
// text. The record keeps which downloads are incomplete across fetches, so that a report
// made by one fetch is mailed by a later one with --answer.
namespace kwikup {

// The record's events of downloads: "incomplete" (file, report, from, number: the message
// that completed the set of parts) and "decoded" (file), once it is whole.
inline constexpr std::string_view incompleteEvent = "incomplete";
inline constexpr std::string_view decodedEvent = "decoded";

// The entries the verdicts add to the record, at the moment `when` (as the record writes it).
std::vector<RecordEntry> downloadEntries(const std::vector<MessageVerdict>& verdicts, const std::string& when);

// A report due to go back: the file it is about, the report's name in the inbox, and the
// station that sent the file.
struct ReportDue {
    std::string file;
    std::string report;
    std::string from;
};

// Every download whose latest entry says it is incomplete, in the order they came.
std::vector<ReportDue> reportsDue(const std::vector<RecordEntry>& record);

// The most bytes of a report kwikup mails: one is a few hundred bytes.
inline constexpr std::size_t largestReportMailed = 1 << 16;

// The mail that carries a report back: its send command, title and text lines.
struct ReportMail {
    std::string command;
    std::string title;
    std::vector<std::string> text;
};

// The mail for `due` with the report's bytes `report`; nothing, and `problem`, when the
// sender is no call sign a send command may name, or the report is no text to mail. Pure.
std::optional<ReportMail> reportMail(const ReportDue& due, std::string_view report, std::string& problem);

}  // namespace kwikup
