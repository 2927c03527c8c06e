/*
 * Supplies the shared steps with which the recovery runs read, place, write and delete files, and
 * the messages several of them print. The data path runs through feedFile, which passes a file's
 * lines to the decoder and stores the resulting pieces in a pending output. Before a decoded file
 * gets its name, placeOfReceivedFile settles that name and whether it may be used. A partial
 * output is recorded by writeDamageFiles, and a finished one can be cleared of its leftovers by
 * deleteObsoleteFiles. No state is kept between calls.
 */
#include "recovery/RecoveryRun.h"

#include "recovery/Reports.h"
#include "station/ReceivedNames.h"
#include "platform/LetterCase.h"
#include "platform/files/RegularFile.h"

#include <cstdio>
#include <unistd.h>

namespace kwikup::sevenplus {

namespace {

constexpr std::string_view noCrcLine = "(File may be corrupted or from version earlier than 7PLUS v1.5)\n";

}  // namespace

// Two digits are a minimum: 10 gives "0a", but 256 gives "100". Numbered file names therefore stay
// two digits wide only up to 0xFF.
std::string hex2(unsigned value, bool upper) {
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", value);
    return text;
}

std::string quoted(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '\'';
    text += name;
    text += '\'';
    return text;
}

std::string plural(std::size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

GivenName splitName(const std::string& name) {
    GivenName given;
    std::size_t separator = name.find_last_of("\\/");
    // A drive without a backslash still counts as a directory: "A:FILE.7PL" gives directory "A:"
    // and base "FILE.7PL".
    if (separator == std::string::npos && name.size() >= 2 && name[1] == ':') separator = 1;
    given.directory = separator == std::string::npos ? "" : name.substr(0, separator + 1);
    given.base = separator == std::string::npos ? name : name.substr(separator + 1);
    std::size_t dot = given.base.rfind('.');
    // Only the last dot splits the base, so "A.B.ERR" has the stem "A.B". Without a dot the whole
    // base becomes the stem.
    given.stem = given.base.substr(0, dot);
    given.extension = extensionOf(given.base);
    return given;
}

std::string partFileName(const std::string& stem, unsigned part) { return stem + ".p" + hex2(part, false); }

// Asks for a regular file, whereas placeOfReceivedFile must refuse any kind of entry and so uses
// hostEntryExists.
bool exists(const std::string& hostPath) { return regularFileStatus(hostPath).has_value(); }

void feedFile(const std::string& hostPath, Decoder& decoder, PendingFile& output) {
    readLines(hostPath, [&](std::string_view line) {
        std::optional<Piece> piece = decoder.takeLine(line);
        if (!piece) return;
        // The first copy of a piece is the one kept. A repeated piece is only compared with the
        // bytes already in the output, and a mismatch is noted in the decoder instead of being
        // written.
        if (!piece->repeated) {
            output.writeAt(piece->view(), piece->offset);
        } else if (!output.holdsAt(piece->view(), piece->offset)) {
            decoder.noteDifferingCopy(*piece);
        }
    });
}

std::optional<OutputPlace> placeOfReceivedFile(const DamageRecord& record, const std::string& outDirectory,
                                               bool overwrite, const Printer& out, const Printer& errors) {
    ReceivedName received = receivedNameOf(record.outputName(), lowerCased(record.headerName));
    if (received.refused()) {
        say(errors, "\a\n" + nameNotice(received) +
                        " Break.\n"
                        "Decode received files in a directory of their own and rename the file there.\n");
        return std::nullopt;
    }
    if (received.changed()) say(out, "\a\n" + nameNotice(received) + "\n");
    const std::string& name = received.name;
    // The path is built from the name after the rules, so the existence check below looks at the
    // file that would really be written.
    std::string target = pathIn(outDirectory, name);
    // Any entry counts, a FIFO or a dangling link too: an output is never put over one unasked.
    if (hostEntryExists(target)) {
        if (!overwrite) {
            say(errors, "\a\n" + quoted(shownName(name)) + " exists and is not replaced. Break.\n"
                            "Move it away and run 7plus again, or give -y to replace it.\n");
            return std::nullopt;
        }
        say(out, "\a\nExisting " + quoted(shownName(name)) + " overwritten with new file.\n");
    }
    return OutputPlace{name, target};
}

bool deleteNumbered(const std::string& directory, const std::string& stem, char letter, unsigned last,
                    unsigned mostGaps) {
    bool deleted = false;
    unsigned gaps = 0;
    // The count starts again at each deleted file, and a failed unlink counts as a gap. With
    // mostGaps 10 the eleventh miss in a row ends the loop: given c01 and c13 only, c02 to c12
    // raise gaps to 11 and c13 stays.
    for (unsigned number = 1; number <= last && gaps <= mostGaps; ++number) {
        std::string path = pathIn(directory, stem + "." + letter + hex2(number, false));
        if (exists(path) && ::unlink(path.c_str()) == 0) {
            deleted = true;
            gaps = 0;
        } else {
            ++gaps;
        }
    }
    return deleted;
}

bool deleteIfThere(const std::string& hostPath) { return exists(hostPath) && ::unlink(hostPath.c_str()) == 0; }

bool deleteObsoleteFiles(const std::string& directory, const std::string& stem, unsigned parts) {
    bool deleted = deleteIfThere(pathIn(directory, stem + ".7pl"));
    // The delete call stands left of `||` here and below; the other way round, one earlier success
    // would skip all later deletions.
    for (unsigned part = 1; part <= parts; ++part)
        deleted = deleteIfThere(pathIn(directory, partFileName(stem, part))) || deleted;
    deleted = deleteIfThere(pathIn(directory, stem + ".cor")) || deleted;
    deleted = deleteNumbered(directory, stem, 'c') || deleted;
    deleted = deleteIfThere(pathIn(directory, stem + ".err")) || deleted;
    deleted = deleteNumbered(directory, stem, 'e') || deleted;
    return deleted;
}

// Both files come from the same record, which lets recreateReport rebuild the report from the
// index alone.
void writeDamageFiles(const std::string& outDirectory, const std::string& stem, const DamageRecord& record) {
    writeBinaryFile(pathIn(outDirectory, stem + ".7ix"), indexBytes(record));
    writeTextFile(pathIn(outDirectory, stem + ".err"), errorReportText(record));
}

void sayCannotOpen(const Printer& errors, const std::string& name) {
    say(errors, "\a\n" + quoted(name) + ": Can't open. Break.\n");
}

// A notice rather than a failure: joinTwo prints it and goes on with the report.
void sayNoCrc(const Printer& out, const std::string& name) {
    say(out, "\n");
    say(out, quoted(name) + ": no CRC found.\n");
    say(out, noCrcLine);
}

void sayCannotCalculate(const Printer& errors, std::string_view missing, const std::string& name) {
    say(errors,
        "\n\aCan't calculate CRC\nString '" + std::string(missing) + "' not found in " + quoted(name) + ".\nBreak.\n");
}

}  // namespace kwikup::sevenplus
