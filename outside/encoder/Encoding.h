#pragma once

#include "FileNames.h"
#include "Template.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Turning a file into 7plus parts, one part at a time.
namespace kwikup::sevenplus {

inline constexpr unsigned defaultLinesPerPart = 138;

struct PartPlan {
    std::uint64_t size = 0;
    unsigned parts = 0;
    // What every header gives as lines per part: the chosen number, or a single part's own.
    unsigned linesPerPart = 0;

    unsigned linesInPart(unsigned part) const;
    // The input bytes that part `part` (from 1) encodes, and where they begin.
    std::uint64_t bytesInPart(unsigned part) const;
    std::uint64_t offsetOfPart(unsigned part) const;
};

// How a file of `size` bytes (at least 1) falls into parts of `linesPerPart` code lines;
// `parts` may exceed what the format allows, which the caller refuses.
PartPlan planParts(std::uint64_t size, unsigned linesPerPart);

// The lines per part that split a file of `size` bytes into at most `parts` parts.
unsigned linesPerPartFor(std::uint64_t size, unsigned parts);

// A local time packed as DOS packs a directory entry's date and time.
std::uint32_t dosTimestampOf(const std::tm& local);

struct EncodingJob {
    FileNames names;
    PartPlan plan;
    std::uint32_t timestamp = 0;
    Template templates;
    // All parts go into one file, two empty lines after the stop line when the tail is empty.
    bool joined = false;
    // A blank before each code line that a mailbox would read as a command (see
    // mailboxCommandLine); both 7plus decoders skip it and read the same line.
    bool mailboxLines = false;
};

// Whether a mailbox ends or cancels a message at this line: /EX or /AB, in any case, at
// its start.
bool mailboxCommandLine(std::string_view line);

// Appends part `part` (from 1) of the job to `out`: head, header, long-name line in part 1,
// code lines, stop line and tail, each line ended by CR LF. `bytes` are the part's input bytes.
void encodePart(const EncodingJob& job, unsigned part, std::string_view bytes, std::string& out);

}  // namespace kwikup::sevenplus
