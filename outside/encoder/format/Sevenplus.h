#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The 7plus 2.2 line formats: the radix-216 alphabet, the CRC and its three checks, and the
// four kinds of line (header, long-name, code and stop line). Pure functions on bytes.
namespace kwikup::sevenplus {

inline constexpr std::size_t bytesPerCodeLine = 62;
// Every 7plus line, without its line end.
inline constexpr std::size_t lineLength = 69;
inline constexpr unsigned mostParts = 255;
inline constexpr unsigned mostLinesPerPart = 512;
inline constexpr std::size_t longestOriginalName = 60;
// Marks a header written by a build that keeps long names and writes the long-name line.
inline constexpr char longNameMarker = '*';
inline constexpr char shortNameMarker = '\xDB';
// DOS line ends, in the output files and in what the program prints.
inline constexpr std::string_view lineEnd = "\r\n";

// The 16-bit remainder of the bytes divided by x^16 + x^12 + x^5 + 1, most significant bit
// first, starting from 0, without appended zero bits.
std::uint16_t crcOf(std::string_view bytes);

// The alphabet byte of a digit 0..215.
char digitByte(unsigned value);
// The digit value of an alphabet byte, nothing for a byte outside the alphabet.
std::optional<unsigned> digitValue(char byte);

// The check over bytes 0..65 that ends header, long-name and stop lines (byte 66).
char miniCheckOf(std::string_view firstBytes);
// Appends the two bytes of the line-end check to the 67 bytes of a line.
void appendLineEndCheck(std::string& line);
// Whether a 69-byte line carries the right line-end check in bytes 67 and 68.
bool hasGoodLineEndCheck(std::string_view line);
// Whether a 69-byte line carries the right mini check and line-end check.
bool hasGoodChecks(std::string_view line);

// Code line `lineNumber` of a part, encoding 62 bytes.
std::string encodeCodeLine(std::string_view bytes, unsigned lineNumber);
// The same line written into the `lineLength` bytes at `line`, from the 62 bytes at `bytes`.
void writeCodeLine(const char* bytes, unsigned lineNumber, char* line);

struct CodeLine {
    // The line number as the line carries it: the line's place in its part, mod 512.
    unsigned lineNumber = 0;
    std::array<char, bytesPerCodeLine> bytes{};
};

// The contents of a code line whose two checks are good, nothing for any other line.
std::optional<CodeLine> decodeCodeLine(std::string_view line);

// The line with one byte changed, inserted or taken out so that `isGood` holds, for a line
// of 68 to 70 bytes; nothing when no single change does, or when several give different
// lines. `codeLine` limits the bytes tried to the alphabet, which is all a code line holds.
std::optional<std::string> repairedLine(std::string_view line, bool codeLine, bool (*isGood)(std::string_view));

struct HeaderFields {
    unsigned part = 0;
    unsigned parts = 0;
    // The 8.3 name, upper case.
    std::string headerName;
    std::uint32_t size = 0;
    unsigned linesInPart = 0;
    unsigned linesPerPart = 0;
    char marker = longNameMarker;
};

std::string headerLine(const HeaderFields& fields);
// The header fields of a ` go_7+.` line whose checks and fields are good, nothing otherwise.
std::optional<HeaderFields> parseHeaderLine(std::string_view line);

// The line after part 1's header that carries the original name (1 to 60 bytes).
std::string longNameLine(std::string_view originalName);
// The name a long-name line carries, nothing for a line that is not a good long-name line.
std::optional<std::string> parseLongNameLine(std::string_view line);

struct StopFields {
    // The sanitised 8-byte stem, upper case.
    std::string dosStem;
    unsigned part = 1;
    unsigned parts = 1;
    // The file's modification time as a packed DOS date and time.
    std::uint32_t timestamp = 0;
};

std::string stopLine(const StopFields& fields);

struct StopInfo {
    // Part and parts as the stop line names them, when its text has that form.
    std::optional<unsigned> part;
    std::optional<unsigned> parts;
    std::optional<std::uint32_t> timestamp;
};

// What a ` stop_7+.` line whose checks are good says, nothing for a damaged one.
std::optional<StopInfo> parseStopLine(std::string_view line);

bool isHeaderLine(std::string_view line);
// A header that went through a channel that clears the 8th bit of every byte.
bool hasStrippedBit8(std::string_view headerLine);
bool isStopLine(std::string_view line);

}  // namespace kwikup::sevenplus
