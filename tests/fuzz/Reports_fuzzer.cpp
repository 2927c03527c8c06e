// Error reports, indexes and correction files from another station, damaged or made up: the
// readers never fail on them, what a reader accepts is written back and read again as the
// same thing, and the written form, which is canonical, is read and written back byte for
// byte (so no field the comparison leaves out can be misread either).
#include "recovery/Reports.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace sp = kwikup::sevenplus;

namespace {

bool sameRecord(const sp::DamageRecord& a, const sp::DamageRecord& b) {
    return a.headerName == b.headerName && a.size == b.size && a.linesPerPart == b.linesPerPart &&
           a.timestamp == b.timestamp && a.missing == b.missing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    sp::checkSumOf(text, sp::reportStart, sp::reportEnd);
    sp::checkSumOf(text, sp::correctionStart, sp::correctionEnd);
    sp::parseCorrectionHeader(text);
    sp::forEachCorrectionLine(text, [](const sp::CorrectionLine& line) {
        if (line.part == 0) std::abort();
    });

    if (std::optional<sp::DamageRecord> report = sp::parseErrorReport(text)) {
        if (report->longName.find('/') == std::string::npos && report->longName.find('\n') == std::string::npos &&
            report->headerName.find_first_of(" \t\r\n") == std::string::npos) {
            std::string written = sp::errorReportText(*report);
            std::optional<sp::DamageRecord> again = sp::parseErrorReport(written);
            if (!again || !sameRecord(*report, *again)) std::abort();
            if (sp::errorReportText(*again) != written) std::abort();
            if (sp::checkSumOf(written, sp::reportStart, sp::reportEnd).state != sp::CheckSum::State::good)
                std::abort();
        }
    }
    if (std::optional<sp::DamageRecord> index = sp::parseIndex(text)) {
        const std::string written = sp::indexBytes(*index);
        std::optional<sp::DamageRecord> again = sp::parseIndex(written);
        if (!again || !sameRecord(*index, *again)) std::abort();
        if (sp::indexBytes(*again) != written) std::abort();
    }
    return 0;
}
