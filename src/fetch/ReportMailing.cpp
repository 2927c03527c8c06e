/*
 * Turns the verdicts on received files into record entries, and later works out from the record
 * which error reports still have to go back and what each mail says. downloadEntries writes the
 * entries, reportsDue replays them in order with a later one overriding an earlier, and reportMail
 * builds the mail for one report due. The record alone links the first two, so the field names
 * "file", "report" and "from" must stay the same on both sides.
 */
#include "fetch/ReportMailing.h"

#include "mailbox/MailboxSettings.h"

#include <algorithm>

namespace kwikup {

namespace {

bool isLetter(char character) { return character >= 'A' && character <= 'Z'; }
bool isDigit(char character) { return character >= '0' && character <= '9'; }

// A stranger's call sign as a send command may name it: upper case, the SSID left off, and
// only letters and digits, a digit among them; nothing for anything else.
std::optional<std::string> plainCall(std::string_view listed) {
    const std::string call = bareCallSign(listed);
    if (call.size() < 3 || call.size() > 7) return std::nullopt;
    // Only A to Z and 0 to 9 pass, so a space or line break in a stranger's `from` cannot add
    // anything to the send command.
    if (!std::all_of(call.begin(), call.end(), [](char c) { return isLetter(c) || isDigit(c); })) return std::nullopt;
    if (std::none_of(call.begin(), call.end(), isDigit) || std::none_of(call.begin(), call.end(), isLetter))
        return std::nullopt;
    return call;
}

}  // namespace

std::vector<RecordEntry> downloadEntries(const std::vector<MessageVerdict>& verdicts, const std::string& when) {
    using Kind = ReceivedFileVerdict::Kind;
    std::vector<RecordEntry> entries;
    for (const MessageVerdict& message : verdicts) {
        for (const ReceivedFileVerdict& file : message.files) {
            // Verdicts of other kinds add no entry, so a report already due for that file stays
            // due.
            if (file.kind == Kind::incomplete) {
                RecordEntry entry{when, std::string(incompleteEvent), {}};
                entry.setField("file", file.name);
                entry.setField("report", file.reportMade);
                entry.setField("from", message.message.from);
                entry.setField("number", std::to_string(message.message.number));
                entries.push_back(std::move(entry));
            } else if (file.kind == Kind::decodedWhole || file.kind == Kind::correctionApplied) {
                RecordEntry entry{when, std::string(decodedEvent), {}};
                entry.setField("file", file.name);
                entries.push_back(std::move(entry));
            }
        }
    }
    return entries;
}

std::vector<ReportDue> reportsDue(const std::vector<RecordEntry>& record) {
    std::vector<ReportDue> due;
    for (const RecordEntry& entry : record) {
        const bool incomplete = entry.event == incompleteEvent;
        if (!incomplete && entry.event != decodedEvent) continue;
        const std::string file = entry.field("file").value_or("");
        // The name's older entry goes first, so each file is due at most once and moves to the
        // end: incomplete A, B, A gives B, A. A "decoded" entry only removes.
        std::erase_if(due, [&](const ReportDue& report) { return report.file == file; });
        if (incomplete)
            due.push_back({file, entry.field("report").value_or(""), entry.field("from").value_or("")});
    }
    return due;
}

std::optional<ReportMail> reportMail(const ReportDue& due, std::string_view report, std::string& problem) {
    const std::optional<std::string> call = plainCall(due.from);
    if (!call) {
        problem = "its sender is no call sign a send command may name";
        return std::nullopt;
    }
    if (report.size() > largestReportMailed) {
        problem = "of " + std::to_string(report.size()) + " bytes, more than a report holds";
        return std::nullopt;
    }
    ReportMail mail{"SP " + *call, due.report, {}};
    // The report's own name is the title; a name unfit for one (it came from a stranger's
    // headers) gives way to plain words.
    if (mail.title.empty() || mail.title.size() > 60 ||
        !std::all_of(mail.title.begin(), mail.title.end(), [](char c) { return c > ' ' && c < 0x7F; }))
        mail.title = "7plus error report";
    // Blank lines inside the report are kept, but a final line end adds none: "a\r\n\r\nb\r\n"
    // gives "a", "" and "b".
    while (!report.empty()) {
        const std::size_t end = report.find('\n');
        std::string_view line = report.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        mail.text.emplace_back(line);
        if (end == std::string_view::npos) break;
        report.remove_prefix(end + 1);
    }
    // Any byte at all yields a line, so this catches only a report of zero bytes.
    if (mail.text.empty()) {
        problem = "the report is empty";
        return std::nullopt;
    }
    return mail;
}

}  // namespace kwikup
