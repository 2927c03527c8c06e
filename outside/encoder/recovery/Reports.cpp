/*
 * Turns a damage record, which lists the missing lines of an upload, into an error report or an
 * index and back, and builds and reads the correction files that answer it. The record and the
 * index count lines from 0 over the whole upload; reports and correction files give a part from 1
 * and a line from 0 within it. Text is split by textLines and its fields are taken by Words. A
 * writer finishes its text up to the end mark first, then lets checkSumOf run over it and appends
 * the CRC line.
 */
#include "recovery/Reports.h"

#include "format/FileNames.h"
#include "format/Sevenplus.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kwikup::sevenplus {

namespace {

// The 7plus programs read these files 80 bytes at a time at most.
constexpr std::size_t pieceLength = 80;
constexpr std::string_view indexMagic = "7PLUS-index\n";
// Stands where the first line of a range would stand. It can't be mistaken for one, because
// parseIndex takes no range that ends above mostLines, which is 130560.
constexpr std::uint32_t indexEndMark = 0xFFFFFFFF;
// Closes a part's list of lines. At 4095 it lies above every line number a part of at most 512
// lines can have.
constexpr unsigned endOfPartList = 0xFFF;
constexpr std::size_t numbersPerLine = 18;
// The length of "7PLUS error report: ", so the name starts right after it.
constexpr std::size_t reportNameField = 20;
// The length of "7PLUS correction: ", counted the same way.
constexpr std::size_t correctionNameField = 18;
// Eight characters, a dot and three more.
constexpr std::size_t longestHeaderName = 12;
// The most lines an upload can have: 255 parts of 512 lines.
constexpr std::uint32_t mostLines = mostParts * mostLinesPerPart;

// Pads with zeros to width but does not cut a longer number: 5 at width 2 gives 05, 300 gives 12C.
// Even a full 32-bit value needs just 8 digits, so the buffer is large enough.
std::string hex(unsigned value, int width, bool upper = true) {
    char text[16];
    std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", width, value);
    return text;
}

// Cuts at the last dot. A name without a dot comes back whole, and a name such as .PRO gives an
// empty stem.
std::string stemOf(std::string_view name) { return std::string(name.substr(0, name.rfind('.'))); }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Reads the whole text as one number, or nothing. Trailing characters, a sign, a 0x prefix and a
// value too large for Number all make it fail, so callers need no range check against the type
// itself.
template <typename Number>
std::optional<Number> numberOf(std::string_view text, int base) {
    Number value{};
    if (text.empty()) return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads blank-separated words one by one.
class Words {
public:
    // Keeps a view, not a copy: the text must outlive this object and the words taken from it.
    explicit Words(std::string_view text) : text(text) {}

    // Gives an empty word at the end of the text, however often it is called. Callers use that as
    // the sign of a missing field.
    std::string_view next() {
        while (at < text.size() && isBlank(text[at])) ++at;
        std::size_t start = at;
        while (at < text.size() && !isBlank(text[at])) ++at;
        return text.substr(start, at - start);
    }

    // The rest of the text after blanks.
    std::string_view rest() {
        while (at < text.size() && isBlank(text[at])) ++at;
        return text.substr(at);
    }

    // Skips bytes, not words, and stops at the end of the text, so that substr in the calls that
    // follow stays in range.
    void skip(std::size_t count) { at = std::min(text.size(), at + count); }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::string_view text;
    std::size_t at = 0;
};

// Reads a time written as hexadecimal digits in brackets, such as [1F]. The length test comes
// first because front and back may not be called on an empty word, which is what Words gives at
// the end.
std::optional<std::uint32_t> bracketedTime(std::string_view word) {
    if (word.size() < 2 || word.front() != '[' || word.back() != ']') return std::nullopt;
    return numberOf<std::uint32_t>(word.substr(1, word.size() - 2), 16);
}

// Writes the lowest byte first and drops what does not fit: 0x1234 in 2 bytes becomes 34 12.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// Takes the number off the front of bytes. When too few are left it gives nothing and leaves bytes
// as it was.
std::optional<std::uint32_t> takeLittleEndian(std::string_view& bytes, int count) {
    if (bytes.size() < static_cast<std::size_t>(count)) return std::nullopt;
    std::uint32_t value = 0;
    // Goes through unsigned char, since a plain char of 0x80 or more could be negative and would
    // then set the higher bits too.
    for (int i = 0; i < count; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    bytes.remove_prefix(static_cast<std::size_t>(count));
    return value;
}

// Takes a line without its LF. Text that has no LF left is not a line, and bytes stays unchanged.
std::optional<std::string> takeLine(std::string_view& bytes) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string line(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    return line;
}

// A correction file's name by its number in the set: `.cor`, then `.c01`, `.c02`, ...
std::string correctionExtension(unsigned file, bool upper) {
    // The numbers after the first file are hexadecimal and one behind the file number: file 2
    // gives .c01, file 17 gives .c10.
    if (file == 1) return upper ? ".COR" : ".cor";
    return (upper ? ".C" : ".c") + hex(file - 1, 2, upper);
}

// A template section of a correction file with its codes filled in for file `file`.
std::string substituteCorrectionTemplate(std::string_view section, const std::string& stem, unsigned file) {
    std::string out;
    std::size_t at = 0;
    while (at < section.size()) {
        char byte = section[at++];
        // A percent sign as the last byte has no code after it and is copied.
        if (byte != '%' || at == section.size()) {
            out += byte;
            continue;
        }
        // The byte after a code is not looked at as the start of another one: for file 2, %p%p
        // becomes 2%p.
        char code = section[at++];
        switch (code) {
        case 'O': out += upperCased(stem) + correctionExtension(file, true); break;
        case 'o': out += stem + correctionExtension(file, false); break;
        case 'n': out += stem + correctionExtension(file, false); break;
        case 'N': out += stem + correctionExtension(file, true); break;
        case 'p': out += std::to_string(file); break;
        case 'P': out += hex(file, 2); break;
        case 'q':
        case 'Q': out += 'X'; break;
        case '%': out += '%'; break;
        // An unknown code stays in the text with its percent sign.
        default:
            out += '%';
            out += code;
            break;
        }
        // As in the parts' templates, the byte after a code is copied as it stands.
        if (at < section.size()) out += section[at++];
    }
    return out;
}

}  // namespace

// The lines are views into text, without their line ends, so text must outlive them. Empty lines
// are kept, but a line end at the very end of the text adds no empty line after it.
std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' && text[at] != '\r') continue;
        lines.push_back(text.substr(start, at - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        start = at + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Gathers the counted bytes first and takes the CRC over them in one go. The computed value is set
// as soon as both marks are found, even when no CRC line follows; the writers here use it that
// way.
CheckSum checkSumOf(std::string_view text, std::string_view first, std::string_view last) {
    CheckSum sum;
    std::vector<std::string_view> lines = textLines(text);
    std::size_t at = 0;
    while (at < lines.size() && !lines[at].starts_with(first)) ++at;
    // The state is still noStart here, its default.
    if (at == lines.size()) return sum;
    std::string counted;
    auto feed = [&](std::string_view bytes) { counted += bytes; };
    for (; at < lines.size(); ++at) {
        // A line and its LF in pieces of 80 bytes: each piece counts with its last byte
        // read as LF, as the 7plus programs count it.
        std::string_view line = lines[at];
        // A line of 79 bytes fits with its LF. A line of 100 bytes counts as its first 79 bytes
        // and an LF, with byte 80 left out, then as the last 20 bytes and an LF.
        while (line.size() + 1 > pieceLength) {
            feed(line.substr(0, pieceLength - 1));
            feed("\n");
            line.remove_prefix(pieceLength);
        }
        feed(line);
        feed("\n");
        // Only a whole line ends the sum, so a long header can never be taken for its end.
        if (lines[at] == last) break;
    }
    // The loop ran out of lines without meeting last, so there is no complete stretch to sum.
    if (at == lines.size()) {
        sum.state = CheckSum::State::noEnd;
        return sum;
    }
    std::uint16_t crc = crcOf(counted);
    sum.computed = crc;
    std::string_view crcLine = at + 1 < lines.size() ? lines[at + 1] : std::string_view();
    if (!crcLine.starts_with("CRC ")) {
        sum.state = CheckSum::State::missing;
        return sum;
    }
    // A CRC line whose number does not read counts as differing, not as missing.
    std::optional<unsigned> given = numberOf<unsigned>(Words(crcLine.substr(4)).next(), 16);
    sum.state = given && *given == crc ? CheckSum::State::good : CheckSum::State::differs;
    return sum;
}

std::vector<std::vector<unsigned>> missingByPart(const DamageRecord& record) {
    PartPlan plan = record.plan();
    std::vector<std::vector<unsigned>> parts(plan.parts);
    for (std::uint32_t line : record.missing) {
        unsigned part = line / record.linesPerPart;
        // A line beyond the parts of the plan has no entry and is left out.
        if (part < parts.size()) parts[part].push_back(line % record.linesPerPart);
    }
    return parts;
}

// Both lists must be ascending, as set_union requires. A line that stands in both lists once comes
// out once.
std::vector<std::uint32_t> unionOf(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::vector<std::uint32_t> joined;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(joined));
    return joined;
}

// The missing lines must be ascending, because a part's list ends at the first line that belongs
// to another part.
std::string errorReportText(const DamageRecord& record, std::string_view trailer, bool withTime) {
    std::string text = " go_text. " + upperCased(stemOf(record.headerName)) + ".ERR\n";
    text += "7PLUS error report: " + record.headerName + " " + hex(record.linesPerPart, 3);
    if (!record.longName.empty() && record.longName != lowerCased(record.headerName))
        text += " /" + record.longName + "/";
    if (record.size) text += " " + std::to_string(*record.size);
    text += "\n";

    // Without a size the part of a line is still its absolute number divided by the lines
    // per part; the plan is only needed to know how many parts there are.
    std::size_t at = 0;
    while (at < record.missing.size()) {
        unsigned part = record.missing[at] / record.linesPerPart;
        text += hex(part + 1, 2) + "\n";
        std::size_t count = 0;
        for (; at < record.missing.size() && record.missing[at] / record.linesPerPart == part; ++at) {
            text += hex(record.missing[at] % record.linesPerPart, 3);
            // Breaks after every 18th number; FFF then starts a line of its own.
            text += ++count % numbersPerLine == 0 ? '\n' : ' ';
        }
        text += "FFF\n";
    }
    if (withTime) text += "[" + hex(record.timestamp, 1) + "]\n";
    // Must be a line of its own: it is the mark at which checkSumOf ends the sum.
    text += "00\n";
    // The title line starts with a blank, so it is passed over and the sum starts at the header.
    // The state is of no use here, as the CRC line is not there yet.
    CheckSum sum = checkSumOf(text, reportStart, reportEnd);
    text += "CRC " + hex(sum.computed, 4) + "\n";
    text += " stop_text.\n";
    if (!trailer.empty()) text += std::string(trailer) + "\n";
    return text;
}

std::optional<DamageRecord> parseErrorReport(std::string_view text) {
    std::vector<std::string_view> lines = textLines(text);
    std::size_t at = 0;
    while (at < lines.size() && !lines[at].starts_with("7PLUS ")) ++at;
    // A line no longer than the fixed field has no room for a name.
    if (at == lines.size() || lines[at].size() <= reportNameField) return std::nullopt;

    DamageRecord record;
    Words header(lines[at]);
    header.skip(reportNameField);
    std::string_view name = header.next();
    std::optional<unsigned> linesPerPart = numberOf<unsigned>(header.next(), 16);
    // Zero lines per part must be refused here, since the part of a line is later found by
    // dividing by this number.
    if (name.empty() || name.size() > longestHeaderName || !linesPerPart || *linesPerPart == 0 ||
        *linesPerPart > mostLinesPerPart)
        return std::nullopt;
    record.headerName = name;
    record.linesPerPart = *linesPerPart;
    std::string_view rest = header.rest();
    // The long name is read up to its closing slash and not as a word, so it may contain blanks.
    if (rest.starts_with('/')) {
        std::size_t close = rest.find('/', 1);
        if (close == std::string_view::npos) return std::nullopt;
        record.longName = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
    }
    std::string_view sizeWord = Words(rest).next();
    if (!sizeWord.empty()) {
        record.size = numberOf<std::uint32_t>(sizeWord, 10);
        // A size may be absent, but one that stands there must read.
        if (!record.size) return std::nullopt;
    }

    // The lists: a part number, its lines up to FFF, the next part, ...; then the time or 00.
    std::string body;
    for (++at; at < lines.size(); ++at) {
        body += lines[at];
        body += '\n';
    }
    // Words looks into body, so body has to stay unchanged from here on.
    Words words(body);
    for (;;) {
        std::string_view word = words.next();
        if (std::optional<std::uint32_t> time = bracketedTime(word)) {
            record.timestamp = *time;
            break;
        }
        // The end of the text, or a word that can't be a number, ends the lists without an error.
        // Inside a part's list the same thing makes the whole report fail.
        if (word.empty() || !isHexDigit(word[0])) break;
        std::optional<unsigned> part = numberOf<unsigned>(word, 16);
        if (!part) return std::nullopt;
        if (*part == 0) break;
        if (*part > mostParts) return std::nullopt;
        for (;;) {
            std::optional<unsigned> line = numberOf<unsigned>(words.next(), 16);
            if (!line) return std::nullopt;
            // Has to be tested before the range check, which would refuse FFF as a line number.
            if (*line == endOfPartList) break;
            if (*line >= record.linesPerPart) return std::nullopt;
            record.missing.push_back((*part - 1) * record.linesPerPart + *line);
        }
    }
    // A report may list parts out of order or twice. The other functions rely on ascending lines
    // without repeats.
    std::sort(record.missing.begin(), record.missing.end());
    record.missing.erase(std::unique(record.missing.begin(), record.missing.end()), record.missing.end());
    return record;
}

bool holdsErrorReport(std::string_view start) {
    constexpr std::string_view header = "7PLUS error report: ";
    bool first = true;
    bool afterGoText = false;
    for (std::string_view line : textLines(start)) {
        // Empty lines change neither flag, so they may stand before the header or between it and
        // the go_text line.
        if (line.empty()) continue;
        if (line.starts_with(header) && (first || afterGoText)) return true;
        first = false;
        afterGoText = line.starts_with(" go_text. ");
    }
    return false;
}

std::string reportNameOf(std::string_view headerName) { return lowerCased(stemOf(headerName)) + ".err"; }

std::string indexBytes(const DamageRecord& record) {
    std::string bytes(indexMagic);
    bytes += lowerCased(record.headerName) + "\n";
    bytes += record.outputName() + "\n";
    putLittleEndian(bytes, record.timestamp, 4);
    putLittleEndian(bytes, record.linesPerPart, 2);
    // Counts lines, not ranges: 4 in that example. parseIndex checks its result against it.
    putLittleEndian(bytes, static_cast<std::uint32_t>(record.missing.size()), 4);
    for (std::size_t at = 0; at < record.missing.size();) {
        std::size_t end = at + 1;
        while (end < record.missing.size() && record.missing[end] == record.missing[end - 1] + 1) ++end;
        putLittleEndian(bytes, record.missing[at], 4);
        putLittleEndian(bytes, record.missing[end - 1] + 1, 4);
        at = end;
    }
    putLittleEndian(bytes, indexEndMark, 4);
    // An unknown size is written as 0, which parseIndex refuses.
    putLittleEndian(bytes, record.size.value_or(0), 4);
    return bytes;
}

std::optional<DamageRecord> parseIndex(std::string_view bytes) {
    if (!bytes.starts_with(indexMagic)) return std::nullopt;
    bytes.remove_prefix(indexMagic.size());
    DamageRecord record;
    // The fields are taken in the order indexBytes writes them and checked together below. If one
    // fails, those after it may read from the wrong place, but then the index is refused as a
    // whole.
    std::optional<std::string> shortName = takeLine(bytes);
    std::optional<std::string> longName = takeLine(bytes);
    std::optional<std::uint32_t> time = takeLittleEndian(bytes, 4);
    std::optional<std::uint32_t> linesPerPart = takeLittleEndian(bytes, 2);
    std::optional<std::uint32_t> count = takeLittleEndian(bytes, 4);
    if (!shortName || !longName || !time || !linesPerPart || !count || shortName->empty() ||
        shortName->size() > longestHeaderName || *linesPerPart == 0 || *linesPerPart > mostLinesPerPart)
        return std::nullopt;
    record.headerName = upperCased(*shortName);
    if (*longName != *shortName) record.longName = *longName;
    record.timestamp = *time;
    record.linesPerPart = *linesPerPart;
    for (;;) {
        std::optional<std::uint32_t> first = takeLittleEndian(bytes, 4);
        if (!first) return std::nullopt;
        if (*first == indexEndMark) break;
        std::optional<std::uint32_t> end = takeLittleEndian(bytes, 4);
        // A range must not be empty, must end within the largest upload and must start after the
        // last line taken, so the list ends up ascending without repeats. Checking before the loop
        // below also bounds what one range can add.
        if (!end || *end <= *first || *end > mostLines ||
            (!record.missing.empty() && *first < record.missing.back() + 1))
            return std::nullopt;
        for (std::uint32_t line = *first; line < *end; ++line) record.missing.push_back(line);
    }
    std::optional<std::uint32_t> size = takeLittleEndian(bytes, 4);
    if (!size || *size == 0 || record.missing.size() != *count) return std::nullopt;
    record.size = *size;
    PartPlan plan = record.plan();
    // The last line is the highest, so testing it alone covers the list.
    if (plan.parts > mostParts || (!record.missing.empty() && record.missing.back() >= plan.parts * plan.linesPerPart))
        return std::nullopt;
    return record;
}

// An unknown or default number of lines per part gives the default limit. Otherwise 100 lines give
// 7100 bytes and 704 give 49984, while 705 would give 50055 and fall back to the default.
std::size_t correctionLimitFor(std::optional<unsigned> linesPerPart) {
    constexpr unsigned bytesPerLine = 71;
    if (!linesPerPart || *linesPerPart == defaultLinesPerPart) return defaultCorrectionLimit;
    std::size_t limit = static_cast<std::size_t>(*linesPerPart) * bytesPerLine;
    return limit > 50000 ? defaultCorrectionLimit : limit;
}

CorrectionSet correctionFiles(const DamageRecord& record, const LineSource& source, std::uint32_t timestamp,
                              const Template& templates, std::size_t limit) {
    CorrectionSet set;
    std::string stem = lowerCased(stemOf(record.headerName));
    // A dot file's 8.3 name (`.PRO`) has no stem: its files are `_.cor`, `_.c01`, ..., title
    // line and all, the harmless name a received `.cor` gets, so that the receiver takes them
    // out of the mail beside its partial output `_.7mf`.
    if (stem.empty()) stem = "_";
    std::string title = " go_text. " + upperCased(stem) + ".COR\n";
    std::string header = "7PLUS correction: " + record.headerName + " " + std::to_string(record.size.value_or(0)) +
                         " " + hex(record.linesPerPart, 3);
    // A time of 0 is left out; parseCorrectionHeader gives 0 back when there is none.
    if (timestamp != 0) header += " [" + hex(timestamp, 1) + "]";
    header += "\n";

    std::string text;
    // Counted from the title line on, templates not counted.
    std::size_t counted = 0;
    // Replaces text and counted completely, so it must run after finish, which moves the text
    // away. Both take the number of the file from the finished ones, and thus agree on it.
    auto begin = [&] {
        unsigned file = static_cast<unsigned>(set.files.size()) + 1;
        text = substituteCorrectionTemplate(templates.head, stem, file);
        text += title;
        text += header;
        counted = title.size() + header.size();
    };
    auto finish = [&] {
        unsigned file = static_cast<unsigned>(set.files.size()) + 1;
        text += " P00:\n";
        // Starts at the title, so that a line of the head template can't be taken for the start of
        // the sum.
        std::string body = text.substr(text.find(title));
        text += "CRC " + hex(checkSumOf(body, correctionStart, correctionEnd).computed, 4) + "\n";
        text += " stop_text.\n";
        text += substituteCorrectionTemplate(templates.tail, stem, file);
        set.files.emplace_back(stem + correctionExtension(file, false), std::move(text));
    };
    auto append = [&](const std::string& bytes) {
        text += bytes;
        counted += bytes.size();
    };

    begin();
    // The first label of the set has lower-case digits and the later ones upper-case: part 10 is
    // P0a at first and P0A afterwards. Readers here take both.
    bool firstLabel = true;
    std::vector<std::vector<unsigned>> parts = missingByPart(record);
    for (unsigned part = 1; part <= parts.size(); ++part) {
        if (parts[part - 1].empty()) continue;
        auto label = [&] {
            append(" P" + hex(part, 2, !firstLabel) + ":\n");
            firstLabel = false;
        };
        // Split before the label is written, so that a file does not end with a label that has no
        // lines. As the limit is tested before adding, a file may pass it by what is added next.
        if (counted > limit) {
            finish();
            begin();
        }
        label();
        for (unsigned line : parts[part - 1]) {
            if (counted > limit) {
                finish();
                begin();
                // The new file needs the label again, since a reader knows the part of a line just
                // from the label above it.
                label();
            }
            std::uint32_t absolute = (part - 1) * record.linesPerPart + line;
            append(" L" + hex(line, 3) + ":\n" + encodeCodeLine(source(absolute), line) + "\n");
        }
    }
    // Runs even when no line was listed, so the set has at least one file.
    finish();
    return set;
}

// The first line that starts like a header decides: if it does not read, no later one is tried.
std::optional<CorrectionHeader> parseCorrectionHeader(std::string_view text) {
    for (std::string_view line : textLines(text)) {
        if (!line.starts_with("7PLUS correction:")) continue;
        Words words(line);
        words.skip(correctionNameField);
        CorrectionHeader header;
        header.headerName = words.next();
        std::optional<std::uint32_t> size = numberOf<std::uint32_t>(words.next(), 10);
        std::optional<unsigned> linesPerPart = numberOf<unsigned>(words.next(), 16);
        if (header.headerName.empty() || header.headerName.size() > longestHeaderName || !size || !linesPerPart ||
            *linesPerPart == 0 || *linesPerPart > mostLinesPerPart)
            return std::nullopt;
        header.size = *size;
        header.linesPerPart = *linesPerPart;
        // A missing or unreadable time does not spoil the header; it reads as 0.
        header.timestamp = bracketedTime(words.next()).value_or(0);
        return header;
    }
    return std::nullopt;
}

void forEachCorrectionLine(std::string_view text, const std::function<void(const CorrectionLine&)>& onLine) {
    std::vector<std::string_view> lines = textLines(text);
    // No label seen yet. Line entries before the first label belong to no part and are passed
    // over.
    unsigned part = 0;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        std::string_view line = lines[at];
        if (line.starts_with(" P") && line.ends_with(':')) {
            // Both tests above hold only for 3 characters or more, so the length can't wrap. For "
            // P0a:" this takes the 2 characters 0a.
            std::optional<unsigned> number = numberOf<unsigned>(line.substr(2, line.size() - 3), 16);
            if (!number) continue;
            // Part 0 is the end mark; what follows is not looked at.
            if (*number == 0) return;
            part = *number;
        } else if (part != 0 && line.size() == 6 && line.starts_with(" L") && line.ends_with(':')) {
            std::optional<unsigned> number = numberOf<unsigned>(line.substr(2, 3), 16);
            // Takes the next line as the code line and steps past it, so that its content is not
            // examined as a label. The view given to onLine points into text.
            if (number && at + 1 < lines.size()) onLine({part, *number, lines[++at]});
        }
    }
}

}  // namespace kwikup::sevenplus
