/*
 * Turns text lines, taken one at a time, into pieces of file data that carry their offset in the
 * file. A header line opens a part, a stop line closes it, and the lines between are decoded;
 * other text is passed over. The first header whose numbers agree with each other fixes the file
 * and its plan, and later headers must match it. Pieces go back to the caller, while one bit per
 * code line records what has come; the result and the damage record are both drawn from those
 * bits.
 */
#include "decoding/Decoder.h"

#include "format/FileNames.h"
#include "station/ReceivedNames.h"

namespace kwikup::sevenplus {

namespace {

bool isGoodCodeLine(std::string_view line) { return decodeCodeLine(line).has_value(); }

bool isGoodFramingLine(std::string_view line) { return hasGoodChecks(line); }

}  // namespace

std::optional<Piece> Decoder::takeLine(std::string_view line) {
    // Tested before the place, so a new header also ends a part whose stop line was lost.
    if (isHeaderLine(line)) {
        takeHeader(line);
        return std::nullopt;
    }
    if (place == Place::outside) return std::nullopt;
    if (isStopLine(line)) {
        takeStop(line);
        return std::nullopt;
    }
    if (place == Place::afterHeader) {
        // Set before the name is tried: just the first line after a header can be the long-name
        // line, and one that does not parse as a name goes on to be tried as a code line.
        place = Place::inPart;
        if (currentPart == 1 && file->marker == longNameMarker && line.starts_with('/')) {
            std::optional<std::string> name = parseLongNameLine(line);
            if (!name) {
                if (std::optional<std::string> repaired = repairedLine(line, false, isGoodFramingLine))
                    name = parseLongNameLine(*repaired);
            }
            if (name) {
                if (!longName) longName = std::move(*name);
                return std::nullopt;
            }
        }
    }
    return takeCodeLine(line);
}

void Decoder::takeHeader(std::string_view line) {
    // Stays so unless the header proves good; otherwise the lines after a bad header would be
    // placed under the previous part's number.
    place = Place::outside;
    ++startLineCount;
    std::optional<HeaderFields> header = parseHeaderLine(line);
    if (!header) {
        if (hasStrippedBit8(line)) ++strippedHeaderCount;
        if (std::optional<std::string> repaired = repairedLine(line, false, isGoodFramingLine))
            header = parseHeaderLine(*repaired);
        if (!header) return;
    }
    if (!file) {
        // A line count of 0 would make planParts divide by zero.
        PartPlan planned =
            header->size == 0 || header->linesPerPart == 0 ? PartPlan{} : planParts(header->size, header->linesPerPart);
        // The part count must follow from the size: 300 code lines at 138 a part make 3 parts, so
        // a header that says 2 is dropped. The two upper limits also bound the memory that
        // `received` takes.
        if (header->parts == 0 || header->parts > mostParts || header->linesPerPart > mostLinesPerPart ||
            planned.parts != header->parts || planned.linesPerPart != header->linesPerPart ||
            !isPlainFileName(header->headerName))
            return;
        file = header;
        plan = planned;
        partSeen.assign(plan.parts, false);
        received.assign(static_cast<std::size_t>((plan.size + bytesPerCodeLine - 1) / bytesPerCodeLine), false);
    } else if (header->parts != file->parts || header->size != file->size ||
               header->linesPerPart != file->linesPerPart || !sameWithoutCase(header->headerName, file->headerName)) {
        // A part of another upload in the same mail: passed over.
        return;
    }
    // Parts count from 1. The file fixed above stays fixed even when this part number is out of
    // range.
    if (header->part == 0 || header->part > file->parts) return;
    ++goodHeaderCount;
    currentPart = header->part;
    partSeen[currentPart - 1] = true;
    place = Place::afterHeader;
}

void Decoder::takeStop(std::string_view line) {
    place = Place::outside;
    std::optional<StopInfo> stop = parseStopLine(line);
    if (!stop) {
        if (std::optional<std::string> repaired = repairedLine(line, false, isGoodFramingLine))
            stop = parseStopLine(*repaired);
    }
    if (stop && !timestamp) timestamp = stop->timestamp;
}

std::optional<Piece> Decoder::takeCodeLine(std::string_view line) {
    std::optional<CodeLine> code = decodeCodeLine(line);
    if (!code) {
        std::optional<std::string> repaired = repairedLine(line, true, isGoodCodeLine);
        if (!repaired) return std::nullopt;
        code = decodeCodeLine(*repaired);
        ++rebuilt;
    }
    std::uint64_t absolute = plan.offsetOfPart(currentPart) / bytesPerCodeLine + code->lineNumber;
    if (code->lineNumber >= plan.linesInPart(currentPart) || absolute >= received.size()) return std::nullopt;
    Piece piece;
    piece.offset = absolute * bytesPerCodeLine;
    // The last code line is padded, so its piece is cut to the bytes the size leaves. The check
    // above keeps the offset below the size, so the subtraction cannot wrap.
    piece.length = plan.size - piece.offset < bytesPerCodeLine ? static_cast<std::size_t>(plan.size - piece.offset)
                                                               : bytesPerCodeLine;
    piece.bytes = code->bytes;
    piece.part = currentPart;
    piece.line = code->lineNumber;
    // A proxy for the bit itself: assigning to it marks the line in `received`.
    std::vector<bool>::reference known = received[static_cast<std::size_t>(absolute)];
    if (known) {
        piece.repeated = true;
    } else {
        known = true;
        ++receivedLines;
    }
    return piece;
}

void Decoder::noteDifferingCopy(const Piece& piece) {
    if (!conflicting) conflicting = ConflictingCopies{piece.part, piece.line};
}

std::optional<unsigned> Decoder::parts() const {
    if (!file) return std::nullopt;
    return file->parts;
}

bool Decoder::hasPart(unsigned part) const { return part >= 1 && part <= partSeen.size() && partSeen[part - 1]; }

DecodingResult Decoder::result() const {
    DecodingResult result;
    // Without this return, 0 lines received of 0 would count as complete.
    if (!file) return result;
    result.size = plan.size;
    result.parts = plan.parts;
    result.timestamp = timestamp;
    // Repeated lines are not counted, so equal numbers mean that each line has come.
    result.complete = receivedLines == received.size();
    return result;
}

DamageRecord Decoder::damageRecord() const {
    DamageRecord record;
    if (!file) return record;
    record.headerName = file->headerName;
    if (longName) record.longName = *longName;
    record.size = static_cast<std::uint32_t>(plan.size);
    record.linesPerPart = plan.linesPerPart;
    record.timestamp = timestamp.value_or(0);
    // The numbers listed are absolute, from 0 over the whole file, not per part.
    for (std::size_t line = 0; line < received.size(); ++line) {
        if (!received[line]) record.missing.push_back(static_cast<std::uint32_t>(line));
    }
    return record;
}

}  // namespace kwikup::sevenplus
