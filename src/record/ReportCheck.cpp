/*
 * Turns the text of a 7plus error report into a request and decides from the upload record whether
 * it is answered. readReportRequest makes the ReportRequest, checkReportRequest matches it with a
 * recorded upload and works out the parts, and correctionSummary puts the answer into words. A
 * refusal sets only `refusal`; `upload` is set last, once the checks have passed.
 */
#include "record/ReportCheck.h"

#include "format/Sevenplus.h"
#include "recovery/Reports.h"

#include <charconv>
#include <cstdio>

namespace kwikup {

namespace {

// The whole text must be the number: "12x" gives nothing, as do an empty value and one too large
// for 64 bits. Base 16 takes bare digits, so "0x1F" gives nothing either.
std::optional<std::uint64_t> numberField(const RecordEntry& entry, std::string_view key, int base) {
    std::optional<std::string> text = entry.field(key);
    if (!text || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value, base);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// Whether the report is for this upload: the same size and time, and the same parts when the
// upload tells them.
bool isForUpload(const ReportRequest& request, const RecordEntry& upload) {
    // Size and time are dereferenced, so the caller must have checked that the request has both.
    // An entry whose size or time gives no number never matches.
    if (numberField(upload, "size", 10) != std::optional<std::uint64_t>(*request.size)) return false;
    if (numberField(upload, "time", 16) != std::optional<std::uint64_t>(*request.time)) return false;
    std::optional<std::uint64_t> lines = numberField(upload, "lines", 10);
    return !lines || *lines == request.linesPerPart;
}

}  // namespace

std::string hexTime(std::uint32_t time) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(time));
    return text;
}

std::optional<ReportRequest> readReportRequest(std::string_view text) {
    using namespace sevenplus;
    if (!holdsErrorReport(text)) return std::nullopt;
    CheckSum sum = checkSumOf(text, reportStart, reportEnd);
    // A report without a check sum is accepted; one with a check sum must have a good one.
    if (sum.state != CheckSum::State::good && sum.state != CheckSum::State::missing) return std::nullopt;
    std::optional<DamageRecord> report = parseErrorReport(text);
    if (!report) return std::nullopt;
    ReportRequest request;
    request.file = report->headerName;
    request.size = report->size;
    // A zero timestamp leaves `time` unset, and checkReportRequest then refuses the report for
    // lacking it.
    if (report->timestamp != 0) request.time = report->timestamp;
    request.linesPerPart = report->linesPerPart;
    request.missing = std::move(report->missing);
    return request;
}

ReportVerdict checkReportRequest(const ReportRequest& request, const std::vector<RecordEntry>& record) {
    ReportVerdict verdict;
    const std::string& file = request.file;
    std::vector<const RecordEntry*> uploads;
    for (auto entry = record.rbegin(); entry != record.rend(); ++entry) {
        if (entry->event == "upload" && entry->field("file") == file) uploads.push_back(&*entry);
    }
    if (uploads.empty()) {
        verdict.refusal = "the report asks for lines of " + file + ", which this station has not sent";
        return verdict;
    }
    if (!request.size || !request.time) {
        verdict.refusal = "the report for " + file + " lacks the " +
                          (request.size ? "time" : request.time ? "size" : "size and time") + " of the upload";
        return verdict;
    }
    const RecordEntry* upload = nullptr;
    for (const RecordEntry* candidate : uploads) {
        if (isForUpload(request, *candidate)) {
            upload = candidate;
            break;
        }
    }
    if (upload == nullptr) {
        verdict.refusal = "the report asks for " + file + " of another size, time or part than sent";
        return verdict;
    }
    if (request.missing.empty()) {
        verdict.refusal = "the report for " + file + " asks for no lines";
        return verdict;
    }
    // Rounds up, so that a last code line that is only partly filled counts too. Line numbers
    // start at 0, which makes `lines` itself the first number out of range.
    const std::uint64_t lines = (std::uint64_t{*request.size} + sevenplus::bytesPerCodeLine - 1) /
                                sevenplus::bytesPerCodeLine;
    if (request.missing.back() >= lines) {
        verdict.refusal = "the report asks for lines that " + file + " does not have";
        return verdict;
    }
    for (std::uint32_t line : request.missing) {
        const unsigned part = line / request.linesPerPart + 1;
        if (verdict.parts.empty() || verdict.parts.back() != part) verdict.parts.push_back(part);
    }
    verdict.upload = *upload;
    return verdict;
}

std::string correctionSummary(const ReportRequest& request, const std::vector<unsigned>& parts) {
    const std::size_t count = request.missing.size();
    std::string text = std::to_string(count) + (count == 1 ? " line of part" : " lines of part");
    if (parts.size() > 1) text += 's';
    for (std::size_t at = 0; at < parts.size(); ++at) {
        text += at == 0 ? " " : at + 1 == parts.size() ? " and " : ", ";
        text += std::to_string(parts[at]);
    }
    return text;
}

}  // namespace kwikup
