/*
 * Rebuilds a file from lines of text among which its parts lie. takeLine sorts each line by its
 * form and by the current place: outside a part, just after a header, or among code lines. The
 * first acceptable header fixes the file, the plan and the table of received lines, and later
 * headers must agree with it. A new good code line goes back to the caller as a Piece with its
 * file offset, so parts may come in any order and no content is kept here. result() reads the
 * table to tell what is missing.
 */
#include "Decoder.h"

#include "FileNames.h"

namespace kwikup::sevenplus {

namespace {

constexpr std::size_t mostListedProblems = 40;

bool equalWithoutCase(std::string_view a, std::string_view b) { return upperCased(a) == upperCased(b); }

std::string lineRange(std::size_t first, std::size_t last) {
    return first == last ? "line " + std::to_string(first)
                         : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there,
        // compare below 0x20 and be refused as control bytes.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

std::optional<Piece> Decoder::takeLine(std::string_view line) {
    ++inputLine;
    // Headers are looked for first and in every state, so a part whose stop line was lost ends at
    // the next header.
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
        place = Place::inPart;
        // The long-name line can only be the first line after the header of part 1. If it does not
        // parse as one, it is tried as a code line below.
        if (currentPart == 1 && file->marker == longNameMarker) {
            if (std::optional<std::string> name = parseLongNameLine(line)) {
                longName = std::move(*name);
                return std::nullopt;
            }
        }
    }
    return takeCodeLine(line);
}

void Decoder::takeHeader(std::string_view line) {
    // The place stays outside until the header has passed every check, so code lines after a
    // refused header are ignored instead of landing in the previous part.
    place = Place::outside;
    std::optional<HeaderFields> header = parseHeaderLine(line);
    if (!header) {
        note("The part header in line " + std::to_string(inputLine) + " of the input is damaged.");
        return;
    }
    if (!file) {
        // The plan is computed again from the header's size and lines per part, and its numbers
        // must equal those the header gives. The received table is sized from this plan, so a
        // header that contradicts itself has to end here.
        PartPlan planned =
            header->size == 0 || header->linesPerPart == 0 ? PartPlan{} : planParts(header->size, header->linesPerPart);
        if (header->parts == 0 || header->parts > mostParts || header->linesPerPart > mostLinesPerPart ||
            planned.parts != header->parts || planned.linesPerPart != header->linesPerPart ||
            !isPlainFileName(header->headerName)) {
            note("The part header in line " + std::to_string(inputLine) + " of the input is corrupted.");
            return;
        }
        file = header;
        plan = planned;
        received.resize(plan.parts);
        for (unsigned part = 1; part <= plan.parts; ++part) received[part - 1].assign(expectedLines(part), false);
    } else if (header->parts != file->parts || header->size != file->size ||
               header->linesPerPart != file->linesPerPart || !equalWithoutCase(header->headerName, file->headerName)) {
        note("The part in line " + std::to_string(inputLine) + " of the input belongs to another file (" +
             header->headerName + ", " + std::to_string(header->size) + " bytes).");
        return;
    }
    if (header->part == 0 || header->part > file->parts) {
        note("The part header in line " + std::to_string(inputLine) + " of the input gives part " +
             std::to_string(header->part) + " of " + std::to_string(file->parts) + ".");
        return;
    }
    currentPart = header->part;
    place = Place::afterHeader;
}

void Decoder::takeStop(std::string_view line) {
    place = Place::outside;
    std::optional<StopInfo> stop = parseStopLine(line);
    if (!stop) return;
    if ((stop->part && *stop->part != currentPart) || (stop->parts && *stop->parts != file->parts)) {
        note("The stop line of part " + std::to_string(currentPart) + " names another part.");
    }
    // The first stop line that carries a time decides; later ones do not change it.
    if (!timestamp) timestamp = stop->timestamp;
}

std::optional<Piece> Decoder::takeCodeLine(std::string_view line) {
    std::optional<CodeLine> code = decodeCodeLine(line);
    std::vector<bool>& lines = received[currentPart - 1];
    // Line numbers count from 0, so a part of 138 lines takes 0 to 137.
    if (!code || code->lineNumber >= lines.size()) {
        ++damagedLines;
        return std::nullopt;
    }
    // The first good copy of a line stands; a repeated one is dropped without counting as damaged.
    if (lines[code->lineNumber]) return std::nullopt;
    lines[code->lineNumber] = true;

    Piece piece;
    piece.offset = plan.offsetOfPart(currentPart) + static_cast<std::uint64_t>(code->lineNumber) * bytesPerCodeLine;
    // The last piece ends with the file: when 10 bytes remain after the offset, the length is 10
    // and the rest of the decoded bytes is left out.
    piece.length = plan.size - piece.offset < bytesPerCodeLine ? static_cast<std::size_t>(plan.size - piece.offset)
                                                               : bytesPerCodeLine;
    piece.bytes = code->bytes;
    return piece;
}

void Decoder::note(std::string problem) {
    if (problems.size() < mostListedProblems) {
        problems.push_back(std::move(problem));
    } else {
        ++unlistedProblems;
    }
}

unsigned Decoder::expectedLines(unsigned part) const { return plan.linesInPart(part); }

std::optional<unsigned> Decoder::parts() const {
    if (!file) return std::nullopt;
    return file->parts;
}

DecodingResult Decoder::result() const {
    DecodingResult result;
    result.problems = problems;
    if (!file) {
        result.problems.push_back("No 7plus part was found.");
        return result;
    }
    result.size = plan.size;
    result.parts = plan.parts;
    result.timestamp = timestamp;
    result.fileName = longName && isPlainFileName(*longName) ? *longName : lowerCased(file->headerName);

    bool anyMissing = false;
    for (unsigned part = 1; part <= plan.parts; ++part) {
        const std::vector<bool>& lines = received[part - 1];
        std::string where = "Part " + std::to_string(part) + " of " + std::to_string(plan.parts);
        std::size_t count = 0;
        for (bool got : lines) count += got ? 0 : 1;
        anyMissing = anyMissing || count > 0;
        if (count == lines.size()) {
            result.problems.push_back(where + " is missing.");
            continue;
        }
        std::string missing;
        for (std::size_t first = 0; first < lines.size();) {
            if (lines[first]) {
                ++first;
                continue;
            }
            std::size_t last = first;
            while (last + 1 < lines.size() && !lines[last + 1]) ++last;
            missing += (missing.empty() ? "" : ", ") + lineRange(first, last);
            first = last + 1;
        }
        if (!missing.empty()) result.problems.push_back(where + ": " + missing + " missing or damaged.");
    }
    if (file->marker == longNameMarker && !longName) {
        result.problems.push_back("The long-name line did not come; the file takes its 8.3 name.");
    }
    if (damagedLines > 0)
        result.problems.push_back(std::to_string(damagedLines) + " damaged code line(s) were skipped.");
    if (unlistedProblems > 0)
        result.problems.push_back("... and " + std::to_string(unlistedProblems) + " more problems.");
    // Damaged lines alone do not make the file incomplete, since a good copy of the same line may
    // have come from elsewhere in the input.
    result.complete = !anyMissing;
    return result;
}

}  // namespace kwikup::sevenplus
