#include "encoding/Encoding.h"

#include "format/Sevenplus.h"
#include "platform/Cp437.h"
#include "platform/TitleName.h"

#include <algorithm>
#include <array>

namespace kwikup::sevenplus {

namespace {

// The name as the mail's text has it: the long-name line keeps the host's spelling, which
// the receiving 7plus writes to its disk, but the head is a mail's title that people read
// beside the info mail's, and the mail's text is in code page 437. A name that is no UTF-8,
// or has a character code page 437 lacks, stays as it is.
std::string mailTextOf(const std::string& name) { return cp437OfUtf8(name).value_or(name); }

std::uint64_t roundedUpQuotient(std::uint64_t dividend, std::uint64_t divisor) {
    return (dividend + divisor - 1) / divisor;
}

// The length of a head's second line, the title that follows the send command.
std::size_t titleLength(std::string_view head) {
    const std::size_t start = head.find(lineEnd);
    if (start == std::string_view::npos) return 0;
    const std::size_t end = head.find(lineEnd, start + lineEnd.size());
    return (end == std::string_view::npos ? head.size() : end) - start - lineEnd.size();
}

// The head of a part. For a mailbox the name in the title is shortened until the title fits
// what the mailbox keeps, so that the part numbers behind it stay; the header and the
// long-name line carry the name whole.
std::string headOf(const EncodingJob& job, unsigned part) {
    const std::string name = mailTextOf(job.names.original);
    std::string head = substituteTemplate(job.templates.head, {name, part, job.plan.parts});
    if (!job.mailboxLines) return head;
    for (std::size_t length = name.size(); length > 0 && titleLength(head) > longestMailboxTitle; --length)
        head = substituteTemplate(job.templates.head, {titleNameOf(name, length - 1), part, job.plan.parts});
    return head;
}

void appendLine(std::string& out, std::string_view line) {
    out += line;
    out += lineEnd;
}

}  // namespace

unsigned PartPlan::linesInPart(unsigned part) const {
    return static_cast<unsigned>(roundedUpQuotient(bytesInPart(part), bytesPerCodeLine));
}

std::uint64_t PartPlan::bytesInPart(unsigned part) const {
    std::uint64_t offset = offsetOfPart(part);
    std::uint64_t full = static_cast<std::uint64_t>(linesPerPart) * bytesPerCodeLine;
    return size - offset < full ? size - offset : full;
}

std::uint64_t PartPlan::offsetOfPart(unsigned part) const {
    return static_cast<std::uint64_t>(part - 1) * linesPerPart * bytesPerCodeLine;
}

PartPlan planParts(std::uint64_t size, unsigned linesPerPart) {
    std::uint64_t lines = roundedUpQuotient(size, bytesPerCodeLine);
    if (lines <= linesPerPart) return PartPlan{size, 1, static_cast<unsigned>(lines)};
    std::uint64_t parts = roundedUpQuotient(lines, linesPerPart);
    return PartPlan{size, parts > UINT32_MAX ? UINT32_MAX : static_cast<unsigned>(parts), linesPerPart};
}

unsigned linesPerPartFor(std::uint64_t size, unsigned parts) {
    std::uint64_t lines = roundedUpQuotient(roundedUpQuotient(size, bytesPerCodeLine), parts);
    return lines > mostLinesPerPart ? mostLinesPerPart : static_cast<unsigned>(lines == 0 ? 1 : lines);
}

std::uint32_t dosTimestampOf(const std::tm& local) {
    auto field = [](int value, int bits) { return static_cast<std::uint32_t>(value) & ((1u << bits) - 1); };
    return field(local.tm_year + 1900 - 1980, 7) << 25 | field(local.tm_mon + 1, 4) << 21 |
           field(local.tm_mday, 5) << 16 | field(local.tm_hour, 5) << 11 | field(local.tm_min, 6) << 5 |
           field(local.tm_sec / 2, 5);
}

bool mailboxCommandLine(std::string_view line) {
    if (line.size() < 3 || line[0] != '/') return false;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const std::string start{upper(line[1]), upper(line[2])};
    return start == "EX" || start == "AB";
}

void encodePart(const EncodingJob& job, unsigned part, std::string_view bytes, std::string& out) {
    const PartPlan& plan = job.plan;
    unsigned lines = plan.linesInPart(part);

    out += headOf(job, part);
    // A long-name line that a mailbox would obey (a name beginning with "ex" or "ab") goes
    // out as the 8.3 build writes every file: without that line and with its marker in every
    // header, which the decoders read as the header's name.
    const std::string longName = longNameLine(job.names.original);
    const bool shortForm = job.mailboxLines && mailboxCommandLine(longName);
    HeaderFields header{part,  plan.parts,        job.names.headerName, static_cast<std::uint32_t>(plan.size),
                        lines, plan.linesPerPart, shortForm ? shortNameMarker : longNameMarker};
    appendLine(out, headerLine(header));
    if (part == 1 && !shortForm) appendLine(out, longName);

    // The code lines are written in place, the last one from its bytes padded with zeros.
    constexpr std::size_t codeLineSize = lineLength + lineEnd.size();
    std::size_t start = out.size();
    out.resize(start + lines * codeLineSize);
    std::array<char, bytesPerCodeLine> padded{};
    for (unsigned line = 0; line < lines; ++line) {
        std::size_t offset = static_cast<std::size_t>(line) * bytesPerCodeLine;
        const char* chunk = bytes.data() + offset;
        if (bytes.size() < offset + bytesPerCodeLine) {
            std::size_t left = offset < bytes.size() ? bytes.size() - offset : 0;
            std::copy_n(chunk, left, padded.begin());
            chunk = padded.data();
        }
        char* at = out.data() + start + line * codeLineSize;
        writeCodeLine(chunk, line, at);
        std::copy(lineEnd.begin(), lineEnd.end(), at + lineLength);
    }
    if (job.mailboxLines) {
        // About 2 code lines in a million; from the last, so that the offsets still hold.
        for (unsigned line = lines; line-- > 0;) {
            const std::size_t at = start + static_cast<std::size_t>(line) * codeLineSize;
            if (mailboxCommandLine(std::string_view(out).substr(at, lineLength))) out.insert(at, 1, ' ');
        }
    }

    appendLine(out, stopLine({upperCased(job.names.dosStem), part, plan.parts, job.timestamp}));
    std::string tail = substituteTemplate(job.templates.tail, {job.names.headerName, part, plan.parts});
    if (tail.empty() && job.joined) {
        out += lineEnd;
        out += lineEnd;
    }
    out += tail;
}

}  // namespace kwikup::sevenplus
