#pragma once

#include "decoding/DamageRecord.h"
#include "encoding/Encoding.h"
#include "format/LineSplitter.h"
#include "format/Sevenplus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Putting a file back together from 7plus parts, line by line, whatever text lies between
// the parts.
namespace kwikup::sevenplus {

// The bytes that one good code line gives, and where they belong in the file.
struct Piece {
    std::uint64_t offset = 0;
    std::array<char, bytesPerCodeLine> bytes{};
    std::size_t length = 0;
    // Another copy of a line that came before: not to be written, but to be compared with
    // the bytes written for it (Decoder::noteDifferingCopy).
    bool repeated = false;
    unsigned part = 0;
    unsigned line = 0;

    std::string_view view() const { return {bytes.data(), length}; }
};

struct DecodingResult {
    // Every line of every part came.
    bool complete = false;
    std::uint64_t size = 0;
    unsigned parts = 0;
    std::optional<std::uint32_t> timestamp;
};

// Two good copies of one line that differ: a forged part beside the real one.
struct ConflictingCopies {
    unsigned part = 0;
    unsigned line = 0;
};

class Decoder {
public:
    // Takes the next line of input, without its line end.
    std::optional<Piece> takeLine(std::string_view line);
    DecodingResult result() const;
    // The number of parts, once a good header has come.
    std::optional<unsigned> parts() const;
    // Whether a good header of part `part` has come.
    bool hasPart(unsigned part) const;

    // What the input held so far: lines that start a part, and of those the good headers.
    std::uint64_t startLines() const { return startLineCount; }
    std::uint64_t goodHeaders() const { return goodHeaderCount; }
    // Headers that came through a channel that clears the 8th bit.
    std::uint64_t strippedHeaders() const { return strippedHeaderCount; }
    // Damaged lines that one changed byte made good again.
    std::uint64_t rebuiltLines() const { return rebuilt; }
    std::optional<ConflictingCopies> conflict() const { return conflicting; }
    // The repeated piece differs from the copy that came first.
    void noteDifferingCopy(const Piece& piece);

    // The upload and the lines that did not come (lines of parts never read included), as an
    // error report and an index give them; needs a good header.
    DamageRecord damageRecord() const;

private:
    enum class Place { outside, afterHeader, inPart };

    void takeHeader(std::string_view line);
    void takeStop(std::string_view line);
    std::optional<Piece> takeCodeLine(std::string_view line);

    Place place = Place::outside;
    unsigned currentPart = 0;
    std::optional<HeaderFields> file;
    PartPlan plan;
    std::optional<std::string> longName;
    std::optional<std::uint32_t> timestamp;
    std::vector<bool> partSeen;
    // Per absolute line: a good copy has come. The copy itself is in the output, where a
    // later one is compared with it: a large file costs a bit a line.
    std::vector<bool> received;
    std::uint64_t receivedLines = 0;
    std::uint64_t startLineCount = 0;
    std::uint64_t goodHeaderCount = 0;
    std::uint64_t rebuilt = 0;
    std::uint64_t strippedHeaderCount = 0;
    std::optional<ConflictingCopies> conflicting;
};

}  // namespace kwikup::sevenplus
