#include "fetch/SevenplusOutcome.h"

#include <charconv>
#include <vector>

namespace kwikup {

namespace {

// 7plus's exit codes that the inbox reads.
constexpr int success = 0;
constexpr int cannotOpen = 2;
constexpr int notReplaced = 10;
constexpr int linesMissing = 11;
constexpr int correctionIncomplete = 16;

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A progress line rewritten in place shows its last state.
        if (const std::size_t carriage = line.rfind('\r'); carriage != std::string_view::npos)
            line.remove_prefix(carriage + 1);
        while (!line.empty() && line.front() == '\a') line.remove_prefix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::uint64_t leadingNumber(std::string_view text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// "Decoding successful! 'NAME', 1234 bytes." and the like: the name between the first quote
// and the last "', ", then the size.
bool readSuccess(std::string_view line, SevenplusOutcome& outcome) {
    for (std::string_view start : {"Decoding successful! '", "Correction successful! '"}) {
        if (!line.starts_with(start)) continue;
        line.remove_prefix(start.size());
        const std::size_t end = line.rfind("', ");
        if (end == std::string_view::npos) return false;
        outcome.name = std::string(line.substr(0, end));
        outcome.size = leadingNumber(line.substr(end + 3));
        return true;
    }
    return false;
}

// "Decoding of 'NAME' not successful." or "Correction of 'NAME' not successful."
void readUnsuccessful(std::string_view line, SevenplusOutcome& outcome) {
    for (std::string_view start : {"Decoding of '", "Correction of '"}) {
        if (!line.starts_with(start) || !line.ends_with("' not successful.")) continue;
        line.remove_prefix(start.size());
        outcome.name = std::string(line.substr(0, line.size() - std::string_view("' not successful.").size()));
    }
}

// The lines that say why, without the banner and the blocks that frame every run.
std::string whatWasSaid(const std::vector<std::string_view>& lines) {
    std::string said;
    for (std::string_view line : lines) {
        while (line.starts_with(' ')) line.remove_prefix(1);
        if (line.empty() || line == "===" || line.starts_with("[7PLUS") || line.starts_with("---") || line == "Decoding..." ||
            line == "Correcting..." || line.starts_with("Processing '"))
            continue;
        if (!said.empty()) said += ' ';
        said += line;
    }
    return said;
}

}  // namespace

SevenplusOutcome readSevenplusOutcome(int exitStatus, std::string_view printed) {
    SevenplusOutcome outcome;
    const std::vector<std::string_view> lines = linesOf(printed);
    for (std::string_view line : lines) {
        if (exitStatus == success && readSuccess(line, outcome)) {
            outcome.result = SevenplusOutcome::Result::whole;
            return outcome;
        }
        readUnsuccessful(line, outcome);
        // "22 lines corrupted, 1 line rebuilt." after a decoding, "3 corrupted lines left."
        // after a correction.
        if (line.find(" corrupted, ") != std::string_view::npos || line.ends_with(" left."))
            outcome.linesMissing = leadingNumber(line);
    }
    outcome.said = whatWasSaid(lines);
    if (exitStatus == linesMissing || exitStatus == correctionIncomplete) {
        outcome.result = SevenplusOutcome::Result::incomplete;
    } else if (exitStatus == cannotOpen && outcome.said.find("You must have all parts") != std::string::npos) {
        outcome.result = SevenplusOutcome::Result::waitingForParts;
    } else if (exitStatus == notReplaced) {
        outcome.result = SevenplusOutcome::Result::notWritten;
    }
    return outcome;
}

}  // namespace kwikup
