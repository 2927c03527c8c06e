#pragma once

#include "Encoding.h"
#include "Sevenplus.h"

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

    std::string_view view() const { return {bytes.data(), length}; }
};

struct DecodingResult {
    // Every line of every part came.
    bool complete = false;
    // The original name, or the 8.3 name in lower case; a plain file name.
    std::string fileName;
    std::uint64_t size = 0;
    unsigned parts = 0;
    std::optional<std::uint32_t> timestamp;
    // What is missing or wrong, one sentence each; on a complete file, what was passed over.
    std::vector<std::string> problems;
};

class Decoder {
public:
    // Takes the next line of input, without its line end.
    std::optional<Piece> takeLine(std::string_view line);
    DecodingResult result() const;
    // The number of parts, once a good header has come.
    std::optional<unsigned> parts() const;

private:
    enum class Place { outside, afterHeader, inPart };

    void takeHeader(std::string_view line);
    void takeStop(std::string_view line);
    std::optional<Piece> takeCodeLine(std::string_view line);
    void note(std::string problem);
    unsigned expectedLines(unsigned part) const;

    Place place = Place::outside;
    unsigned currentPart = 0;
    std::uint64_t inputLine = 0;
    std::optional<HeaderFields> file;
    PartPlan plan;
    std::optional<std::string> longName;
    std::optional<std::uint32_t> timestamp;
    // Per part, per line: whether a good line has come.
    std::vector<std::vector<bool>> received;
    std::uint64_t damagedLines = 0;
    std::vector<std::string> problems;
    std::uint64_t unlistedProblems = 0;
};

// Whether a name from a header can be written as a file of the current directory: not
// empty, no directory part, no control bytes.
bool isPlainFileName(std::string_view name);

// Cuts bytes into lines at LF, CR LF or CR. Lines longer than any 7plus line are cut short,
// so that a file without line ends takes no more memory than a line.
class LineSplitter {
public:
    template <typename OnLine>
    void take(std::string_view bytes, OnLine&& onLine) {
        for (char byte : bytes) {
            if (byte == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = byte == '\r';
            if (byte == '\n' || byte == '\r') {
                onLine(std::string_view(pending));
                pending.clear();
            } else if (pending.size() < longestKept) {
                pending += byte;
            }
        }
    }

    // The last line, when the input does not end with a line end.
    template <typename OnLine>
    void finish(OnLine&& onLine) {
        if (!pending.empty()) onLine(std::string_view(pending));
        pending.clear();
    }

private:
    static constexpr std::size_t longestKept = 2 * lineLength;
    std::string pending;
    bool afterCr = false;
};

}  // namespace kwikup::sevenplus
