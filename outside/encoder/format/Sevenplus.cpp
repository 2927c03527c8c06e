#include "format/Sevenplus.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace kwikup::sevenplus {

namespace {

constexpr unsigned radix = 216;
constexpr std::string_view headerStart = " go_7+.";
constexpr std::string_view stopStart = " stop_7+";
constexpr std::string_view nameBytes = "\xB0\xB1\xB2";
constexpr std::size_t checkedLength = 66;
constexpr std::size_t textLength = 62;
constexpr unsigned valueBits = 31;
constexpr std::size_t halfLength = bytesPerCodeLine / 2;

constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned r = n << 8;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000) != 0 ? (r << 1) ^ 0x1021 : r << 1;
        table[n] = static_cast<std::uint16_t>(r);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> crcTable = makeCrcTable();

// The remainder of the 16-bit remainder `r` followed by one more byte.
constexpr std::uint16_t crcStep(std::uint16_t r, unsigned char byte) {
    return static_cast<std::uint16_t>(crcTable[r >> 8] ^ (((r & 0xFF) << 8) | byte));
}

// shiftedBytes[k][n]: the remainder of byte n followed by 2 + k zero bytes. With them the
// CRC takes eight bytes a step: the remainder so far and six of the bytes are looked up
// independently, rather than each byte waiting for the one before it.
constexpr std::array<std::array<std::uint16_t, 256>, 8> makeShiftedBytes() {
    std::array<std::array<std::uint16_t, 256>, 8> tables{};
    for (unsigned n = 0; n < 256; ++n) {
        std::uint16_t r = crcTable[n];
        for (auto& table : tables) {
            table[n] = r;
            r = crcStep(r, 0);
        }
    }
    return tables;
}

constexpr std::array<std::array<std::uint16_t, 256>, 8> shiftedBytes = makeShiftedBytes();

// The CRC runs over bytes in the direction `step`: 1 from the first to the last, -1 from the
// last to the first. `at` is the byte taken first.

// The remainder of `r` followed by the eight bytes from `at` on.
template <int step>
std::uint16_t crcStepOfEight(std::uint16_t r, const unsigned char* at) {
    auto b = [at](int i) { return at[i * step]; };
    return static_cast<std::uint16_t>(shiftedBytes[7][r >> 8] ^ shiftedBytes[6][r & 0xFF] ^ shiftedBytes[5][b(0)] ^
                                      shiftedBytes[4][b(1)] ^ shiftedBytes[3][b(2)] ^ shiftedBytes[2][b(3)] ^
                                      shiftedBytes[1][b(4)] ^ shiftedBytes[0][b(5)] ^ (b(6) << 8 | b(7)));
}

template <int step>
std::uint16_t crcOfBytes(const char* first, std::size_t count) {
    const auto* at = reinterpret_cast<const unsigned char*>(first);
    std::uint16_t r = 0;
    for (; count >= 8; count -= 8, at += 8 * step) r = crcStepOfEight<step>(r, at);
    for (; count > 0; --count, at += step) r = crcStep(r, *at);
    return r;
}

// Bytes 21..FC without space, '*', 7F, 91 and 93: none is a control byte, a blank or a
// character that mail systems take for their own.
constexpr std::array<char, radix> makeAlphabet() {
    std::array<char, radix> digits{};
    unsigned value = 0;
    for (unsigned byte = 0x21; byte <= 0xFC; ++byte) {
        if (byte == 0x2A || byte == 0x7F || byte == 0x91 || byte == 0x93) continue;
        digits[value++] = static_cast<char>(byte);
    }
    return digits;
}

constexpr std::array<char, radix> alphabet = makeAlphabet();

constexpr std::array<std::int16_t, 256> makeDigitValues() {
    std::array<std::int16_t, 256> values{};
    values.fill(-1);
    for (unsigned value = 0; value < radix; ++value)
        values[static_cast<unsigned char>(alphabet[value])] = static_cast<std::int16_t>(value);
    return values;
}

constexpr std::array<std::int16_t, 256> digitValues = makeDigitValues();

// checkChanges[k][n]: how the line-end check changes when byte k of a line changes by n
// (exclusive or): the remainder of n followed by k zero bytes, as the check runs from the
// last byte to the first.
constexpr std::array<std::array<std::uint16_t, 256>, 67> makeCheckChanges() {
    std::array<std::array<std::uint16_t, 256>, 67> tables{};
    for (unsigned n = 0; n < 256; ++n) {
        auto r = static_cast<std::uint16_t>(n);
        for (auto& table : tables) {
            table[n] = r;
            r = crcStep(r, 0);
        }
    }
    return tables;
}

constexpr std::array<std::array<std::uint16_t, 256>, 67> checkChanges = makeCheckChanges();

constexpr unsigned pairRadix = radix * radix;

// Every value below 216 * 216 as its two digits, the less significant first, so that the
// four digits of a code line's value take two look-ups.
constexpr std::array<std::array<char, 2>, pairRadix> makeDigitPairs() {
    std::array<std::array<char, 2>, pairRadix> pairs{};
    for (unsigned value = 0; value < pairRadix; ++value) pairs[value] = {alphabet[value % radix], alphabet[value / radix]};
    return pairs;
}

constexpr std::array<std::array<char, 2>, pairRadix> digitPairs = makeDigitPairs();

// The line-end check: the CRC of a line's first 67 bytes, taken from the last to the first.
unsigned lineEndCheckOf(std::string_view line) {
    std::string_view checked = line.substr(0, checkedLength + 1);
    if (checked.empty()) return 0;
    return crcOfBytes<-1>(&checked.back(), checked.size()) & 0x7FFF;
}

// Writes `count` digits of `value`, least significant first; gives the end of what it wrote.
char* writeDigits(char* out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        *out++ = alphabet[value % radix];
        value /= radix;
    }
    return out;
}

// A line's first 66 bytes with its two checks added.
std::string finishedLine(std::string line) {
    line += miniCheckOf(line);
    appendLineEndCheck(line);
    return line;
}

std::string hex(unsigned value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, value);
    return text;
}

std::string decimal(unsigned long value, int width) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*lu", width, value);
    return text;
}

template <typename Number>
std::optional<Number> numberOf(std::string_view text, int base) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

bool hasNameBytes(std::string_view line) { return line.substr(textLength, nameBytes.size()) == nameBytes; }

}  // namespace

std::uint16_t crcOf(std::string_view bytes) { return crcOfBytes<1>(bytes.data(), bytes.size()); }

char digitByte(unsigned value) { return alphabet[value]; }

std::optional<unsigned> digitValue(char byte) {
    std::int16_t value = digitValues[static_cast<unsigned char>(byte)];
    if (value < 0) return std::nullopt;
    return static_cast<unsigned>(value);
}

char miniCheckOf(std::string_view firstBytes) { return digitByte(crcOf(firstBytes.substr(0, checkedLength)) % radix); }

void appendLineEndCheck(std::string& line) {
    unsigned check = lineEndCheckOf(line);
    line += digitByte(check % radix);
    line += digitByte(check / radix);
}

bool hasGoodLineEndCheck(std::string_view line) {
    if (line.size() != lineLength) return false;
    unsigned check = lineEndCheckOf(line);
    return line[lineLength - 2] == digitByte(check % radix) && line[lineLength - 1] == digitByte(check / radix);
}

bool hasGoodChecks(std::string_view line) {
    return line.size() == lineLength && line[checkedLength] == miniCheckOf(line) && hasGoodLineEndCheck(line);
}

void writeCodeLine(const char* bytes, unsigned lineNumber, char* line) {
    const auto* next = reinterpret_cast<const unsigned char*>(bytes);
    char* out = line;
    // Each half of 31 bytes gives eight values of 31 bits, four digits each.
    for (std::size_t half = 0; half < 2; ++half) {
        std::uint64_t pending = 0;
        unsigned pendingBits = 0;
        for (int k = 0; k < 8; ++k) {
            while (pendingBits < valueBits) {
                pending = (pending << 8) | *next++;
                pendingBits += 8;
            }
            pendingBits -= valueBits;
            auto value = static_cast<std::uint32_t>((pending >> pendingBits) & 0x7FFFFFFF);
            out = std::copy_n(digitPairs[value % pairRadix].begin(), 2, out);
            out = std::copy_n(digitPairs[value / pairRadix].begin(), 2, out);
        }
    }
    std::uint32_t check = crcOfBytes<1>(line, 64) & 0x3FFF;
    out = writeDigits(out, (lineNumber % mostLinesPerPart) << 14 | check, 3);
    unsigned endCheck = lineEndCheckOf(std::string_view(line, checkedLength + 1));
    out[0] = digitByte(endCheck % radix);
    out[1] = digitByte(endCheck / radix);
}

std::string encodeCodeLine(std::string_view bytes, unsigned lineNumber) {
    std::string line(lineLength, '\0');
    writeCodeLine(bytes.data(), lineNumber, line.data());
    return line;
}

std::optional<CodeLine> decodeCodeLine(std::string_view line) {
    if (line.size() != lineLength) return std::nullopt;
    auto digit = [&](std::size_t at) { return digitValues[static_cast<unsigned char>(line[at])]; };
    int low = digit(64), middle = digit(65), high = digit(66);
    if ((low | middle | high) < 0) return std::nullopt;
    auto numberAndCheck = static_cast<std::uint32_t>(low + radix * (middle + radix * high));
    if (numberAndCheck >= mostLinesPerPart << 14) return std::nullopt;
    if ((numberAndCheck & 0x3FFF) != (crcOf(line.substr(0, 64)) & 0x3FFFu)) return std::nullopt;
    if (!hasGoodLineEndCheck(line)) return std::nullopt;

    CodeLine decoded;
    decoded.lineNumber = numberAndCheck >> 14;
    for (std::size_t half = 0; half < 2; ++half) {
        std::uint64_t pending = 0;
        unsigned pendingBits = 0;
        std::size_t next = half * halfLength;
        for (std::size_t k = 0; k < 8; ++k) {
            std::size_t at = (half * 8 + k) * 4;
            int d0 = digit(at), d1 = digit(at + 1), d2 = digit(at + 2), d3 = digit(at + 3);
            if ((d0 | d1 | d2 | d3) < 0) return std::nullopt;
            std::uint64_t value =
                static_cast<std::uint64_t>(d0) + radix * (d1 + radix * (d2 + static_cast<std::uint64_t>(radix) * d3));
            if (value > 0x7FFFFFFF) return std::nullopt;
            pending = (pending << valueBits) | value;
            pendingBits += valueBits;
            while (pendingBits >= 8) {
                pendingBits -= 8;
                decoded.bytes[next++] = static_cast<char>(pending >> pendingBits);
            }
        }
    }
    return decoded;
}

std::string headerLine(const HeaderFields& fields) {
    std::string name = fields.headerName;
    name.resize(12, ' ');
    std::string line = std::string(headerStart) + " " + decimal(fields.part, 3) + " of " + decimal(fields.parts, 3) +
                       " " + name + " " + decimal(fields.size, 7) + " " + hex(fields.linesInPart * 64, 4) + " " +
                       hex(fields.linesPerPart, 3) + " (7PLUS v2.2) ";
    line += nameBytes;
    line += fields.marker;
    return finishedLine(std::move(line));
}

std::optional<HeaderFields> parseHeaderLine(std::string_view line) {
    if (!isHeaderLine(line) || !hasGoodChecks(line) || !hasNameBytes(line)) return std::nullopt;
    char marker = line[65];
    if (marker != longNameMarker && marker != shortNameMarker) return std::nullopt;
    std::vector<std::string_view> words = wordsOf(line.substr(headerStart.size(), textLength - headerStart.size()));
    if (words.size() < 7 || words[1] != "of") return std::nullopt;
    std::optional<unsigned> part = numberOf<unsigned>(words[0], 10);
    std::optional<unsigned> parts = numberOf<unsigned>(words[2], 10);
    std::optional<std::uint32_t> size = numberOf<std::uint32_t>(words[4], 10);
    std::optional<unsigned> lineField = numberOf<unsigned>(words[5], 16);
    std::optional<unsigned> linesPerPart = numberOf<unsigned>(words[6], 16);
    if (!part || !parts || !size || !lineField || !linesPerPart) return std::nullopt;
    return HeaderFields{*part, *parts, std::string(words[3]), *size, *lineField / 64, *linesPerPart, marker};
}

std::string longNameLine(std::string_view originalName) {
    std::string line = "/";
    line += originalName;
    line.resize(textLength, '/');
    line += nameBytes;
    line += longNameMarker;
    return finishedLine(std::move(line));
}

std::optional<std::string> parseLongNameLine(std::string_view line) {
    if (line.empty() || line[0] != '/' || !hasGoodChecks(line) || !hasNameBytes(line)) return std::nullopt;
    std::size_t end = line.find('/', 1);
    if (end == 1 || end > longestOriginalName + 1) return std::nullopt;
    return std::string(line.substr(1, end - 1));
}

std::string stopLine(const StopFields& fields) {
    std::string line = std::string(stopStart) + ". (" + fields.dosStem;
    line += fields.parts == 1 ? ".7PL" : ".P" + hex(fields.part, 2) + "/" + hex(fields.parts, 2);
    line += ") [" + hex(fields.timestamp, 1) + "]";
    line.resize(textLength, ' ');
    line += nameBytes;
    line += shortNameMarker;
    return finishedLine(std::move(line));
}

std::optional<StopInfo> parseStopLine(std::string_view line) {
    if (!isStopLine(line) || !hasGoodChecks(line)) return std::nullopt;
    std::string_view text = line.substr(0, textLength);
    StopInfo info;
    std::size_t open = text.find('(');
    std::size_t close = text.find(')', open == std::string_view::npos ? 0 : open);
    if (open != std::string_view::npos && close != std::string_view::npos) {
        std::string_view name = text.substr(open + 1, close - open - 1);
        std::size_t slash = name.rfind('/');
        if (slash != std::string_view::npos && slash >= 4 && name.substr(slash - 4, 2) == ".P") {
            info.part = numberOf<unsigned>(name.substr(slash - 2, 2), 16);
            info.parts = numberOf<unsigned>(name.substr(slash + 1), 16);
        } else if (name.size() >= 4 && name.substr(name.size() - 4) == ".7PL") {
            info.part = 1;
            info.parts = 1;
        }
    }
    std::size_t bracket = text.find('[');
    std::size_t bracketEnd = text.find(']', bracket == std::string_view::npos ? 0 : bracket);
    if (bracket != std::string_view::npos && bracketEnd != std::string_view::npos) {
        info.timestamp = numberOf<std::uint32_t>(text.substr(bracket + 1, bracketEnd - bracket - 1), 16);
    }
    return info;
}

bool isHeaderLine(std::string_view line) { return line.starts_with(headerStart); }

bool hasStrippedBit8(std::string_view headerLine) {
    return headerLine.size() >= textLength + 2 && headerLine.substr(textLength, 2) == "01";
}

namespace {

// The search for the one change that makes a damaged line good. Every change is tried: when
// two give different good lines, neither is taken, since a line that only seems mended would
// put wrong bytes into the file.
struct Mending {
    explicit Mending(bool (*isGood)(std::string_view)) : isGood(isGood) {}

    bool (*isGood)(std::string_view);
    std::string candidate;
    std::optional<std::string> found;
    bool ambiguous = false;

    // Takes the candidate if it is good; true once the search is over, two good lines differing.
    bool consider() {
        if (!isGood(candidate)) return false;
        if (!found) {
            found = candidate;
        } else if (*found != candidate) {
            ambiguous = true;
        }
        return ambiguous;
    }
};

// A changed byte, in a line of the right length; only the byte at `firstBad` when that is
// inside the line.
void mendChangedByte(std::string_view line, bool codeLine, std::size_t firstBad, Mending& mending) {
    std::string& candidate = mending.candidate;
    // A changed byte before the check bytes changes the line-end check by the CRC of the
    // change followed by as many zero bytes as the line has before it (the check runs
    // from the last byte to the first), whatever the rest: candidates whose check cannot
    // fit are passed over without a CRC of their own.
    std::optional<unsigned> low = digitValue(line[lineLength - 2]);
    std::optional<unsigned> high = digitValue(line[lineLength - 1]);
    if (low && high) {
        unsigned stored = *low + radix * *high;
        unsigned target = (lineEndCheckOf(line) ^ stored) & 0x7FFF;
        for (std::size_t at = 0; at <= checkedLength; ++at) {
            if (firstBad < line.size() && at != firstBad) continue;
            const std::array<std::uint16_t, 256>& changes = checkChanges[at];
            auto old = static_cast<unsigned char>(line[at]);
            for (unsigned byte = 0; byte < 256; ++byte) {
                if ((changes[byte ^ old] & 0x7FFF) != target || byte == old) continue;
                if (codeLine && digitValues[byte] < 0) continue;
                candidate.assign(line);
                candidate[at] = static_cast<char>(byte);
                if (mending.consider()) return;
            }
        }
    }
    // A changed check byte: the check of the rest says what it must be.
    unsigned check = lineEndCheckOf(line);
    for (std::size_t at = checkedLength + 1; at < lineLength; ++at) {
        if (firstBad < line.size() && at != firstBad) continue;
        candidate.assign(line);
        candidate[at] = digitByte(at == checkedLength + 1 ? check % radix : check / radix);
        if (candidate != line && mending.consider()) return;
    }
}

// A byte lost from a line one byte short.
void mendLostByte(std::string_view line, bool codeLine, Mending& mending) {
    std::string& candidate = mending.candidate;
    // A byte put in before the check bytes: as a changed byte, from a zero byte there.
    for (std::size_t at = 0; at < lineLength; ++at) {
        candidate = std::string(line.substr(0, at)) + '\0' + std::string(line.substr(at));
        if (at > checkedLength) {
            unsigned check = lineEndCheckOf(candidate);
            candidate[at] = digitByte(at == checkedLength + 1 ? check % radix : check / radix);
            if (mending.consider()) return;
            continue;
        }
        std::optional<unsigned> low = digitValue(candidate[lineLength - 2]);
        std::optional<unsigned> high = digitValue(candidate[lineLength - 1]);
        if (!low || !high) continue;
        unsigned target = (lineEndCheckOf(candidate) ^ (*low + radix * *high)) & 0x7FFF;
        for (unsigned byte = 0; byte < 256; ++byte) {
            if ((checkChanges[at][byte] & 0x7FFF) != target) continue;
            if (codeLine && digitValues[byte] < 0) continue;
            candidate[at] = static_cast<char>(byte);
            if (mending.consider()) return;
        }
    }
}

// A byte too many, in a line one byte long; only the byte at `firstBad` when that is inside
// the line.
void mendExtraByte(std::string_view line, std::size_t firstBad, Mending& mending) {
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (firstBad < line.size() && at != firstBad) continue;
        mending.candidate = std::string(line.substr(0, at)) + std::string(line.substr(at + 1));
        if (mending.consider()) return;
    }
}

}  // namespace

std::optional<std::string> repairedLine(std::string_view line, bool codeLine, bool (*isGood)(std::string_view)) {
    if (line.size() + 1 < lineLength || line.size() > lineLength + 1) return std::nullopt;
    // A code line holds digits only: a byte that is none must be the one changed or taken
    // out, so that a line mangled by a character conversion costs no search.
    std::size_t firstBad = line.size();
    if (codeLine) {
        std::size_t badBytes = 0;
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (digitValues[static_cast<unsigned char>(line[at])] >= 0) continue;
            if (++badBytes > 1) return std::nullopt;
            firstBad = at;
        }
        if (badBytes == 1 && line.size() + 1 == lineLength) return std::nullopt;
    }
    Mending mending(isGood);
    if (line.size() == lineLength) {
        mendChangedByte(line, codeLine, firstBad, mending);
    } else if (line.size() + 1 == lineLength) {
        mendLostByte(line, codeLine, mending);
    } else {
        mendExtraByte(line, firstBad, mending);
    }
    if (mending.ambiguous) return std::nullopt;
    return mending.found;
}

bool isStopLine(std::string_view line) { return line.starts_with(stopStart); }

}  // namespace kwikup::sevenplus
