#pragma once

#include "decoding/DamageRecord.h"
#include "encoding/Encoding.h"
#include "format/Template.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The files of 7plus recovery, as text and bytes: the error report (`.err`) a receiver mails
// back, the index (`.7ix`) beside its partial output, and the correction files (`.cor`,
// `.c01`, ...) a sender makes from a report. Pure functions; text is built with LF line ends
// and read with any.
namespace kwikup::sevenplus {

// The 16-bit check of a report or correction file: the CRC over the lines from the first
// that starts with `first` through the first whole line that equals `last`, read in pieces
// of at most 80 bytes as the 7plus programs read them.
struct CheckSum {
    enum class State { good, missing, differs, noStart, noEnd };
    State state = State::noStart;
    std::uint16_t computed = 0;
};

inline constexpr std::string_view reportStart = "7P";
inline constexpr std::string_view reportEnd = "00";
inline constexpr std::string_view correctionStart = "7PLUS corr";
inline constexpr std::string_view correctionEnd = " P00:";

// Computes the check sum and compares it with the `CRC XXXX` line that follows `last`.
CheckSum checkSumOf(std::string_view text, std::string_view first, std::string_view last);

// ---- Error reports ----

// The report for `record`, LF line ends; `trailer` follows the stop line when it is not
// empty. A joined report of two reports without time has no time line.
std::string errorReportText(const DamageRecord& record, std::string_view trailer = {}, bool withTime = true);

// The report's fields and missing lines; nothing when it has no header line or its header
// does not read. A report without size leaves `size` empty.
std::optional<DamageRecord> parseErrorReport(std::string_view text);

// Whether text begins as an error report, or as a saved mail that holds one: its first line
// that is not empty is the report's header, or a go_text line is followed by that header (the
// lines of a mail's head may stand before it).
bool holdsErrorReport(std::string_view start);

// The name of a report recreated from an index: the 8.3 name's stem in lower case, `.err`.
std::string reportNameOf(std::string_view headerName);

// Per part (from 1), the missing lines of that part, for a record whose plan is known.
std::vector<std::vector<unsigned>> missingByPart(const DamageRecord& record);

// Merges the missing lines of two records of the same upload.
std::vector<std::uint32_t> unionOf(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

// ---- The index ----

std::string indexBytes(const DamageRecord& record);
// Nothing when the bytes are no index.
std::optional<DamageRecord> parseIndex(std::string_view bytes);

// ---- Correction files ----

// Bytes of one file of a split correction set, counted as the Unix build counts them (one
// byte per line end); a file is ended once it holds more.
inline constexpr std::size_t defaultCorrectionLimit = 9940;
std::size_t correctionLimitFor(std::optional<unsigned> linesPerPart);

// Reads the 62 bytes of absolute line `line` of the original, zero-padded at the end.
using LineSource = std::function<std::string(std::uint32_t line)>;

struct CorrectionSet {
    // `stem.cor`, `stem.c01`, ...: name and content (LF line ends).
    std::vector<std::pair<std::string, std::string>> files;
};

// The correction files for the lines `record` lists, the code lines read from `source`;
// `timestamp` is the original's time now.
CorrectionSet correctionFiles(const DamageRecord& record, const LineSource& source, std::uint32_t timestamp,
                              const Template& templates, std::size_t limit);

// One code line of a correction file or a re-sent part, and where it belongs.
struct CorrectionLine {
    unsigned part = 0;
    unsigned line = 0;
    std::string_view text;
};

struct CorrectionHeader {
    std::string headerName;
    std::uint32_t size = 0;
    unsigned linesPerPart = 0;
    std::uint32_t timestamp = 0;
};

// The header line of a correction file; nothing when there is none or it does not read.
std::optional<CorrectionHeader> parseCorrectionHeader(std::string_view text);

// Calls `onLine` for each ` Lxxx:` entry of the correction file's text, in order.
void forEachCorrectionLine(std::string_view text, const std::function<void(const CorrectionLine&)>& onLine);

// Splits text into lines at LF, CR LF or CR.
std::vector<std::string_view> textLines(std::string_view text);

}  // namespace kwikup::sevenplus
