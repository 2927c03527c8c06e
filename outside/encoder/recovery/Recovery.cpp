/*
 * Turns received 7plus files back into their original, mends a partial output from corrections and
 * re-sent parts, and reads, joins and answers error reports. An incomplete decode leaves a
 * metafile, an index and a report; a later correction run opens the first two, fills the gaps line
 * by line, and either puts the whole file in place or writes the three anew. Decoded bytes go into
 * a pending file that is committed near the end, so checks that end a run come before the commit.
 * On the sender's side a report is parsed, checked against the original and turned into correction
 * files, whose bytes are fetched through a callback. Functions say why they stop and return an
 * exit code; an empty optional code means go on.
 */
#include "recovery/Recovery.h"

#include "decoding/Decoder.h"
#include "encoding/Encoding.h"
#include "format/FileNames.h"
#include "format/Sevenplus.h"
#include "format/Template.h"
#include "recovery/Reports.h"
#include "station/ReceivedNames.h"
#include "station/StationFiles.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>

namespace kwikup::sevenplus {

namespace {

constexpr std::string_view decodingBlock = "\n-----------\nDecoding...\n-----------\n\n";
constexpr std::string_view correctingBlock = "\n-------------\nCorrecting...\n-------------\n\n";
constexpr std::string_view creatingBlock =
    "\n---------------------------\nCreating correction file...\n---------------------------\n\n";
constexpr std::string_view recreatingBlock =
    "\n-----------------------\nRecreating error report\n-----------------------\n\n";
constexpr std::string_view noCrcLine = "(File may be corrupted or from version earlier than 7PLUS v1.5)\n";
constexpr std::string_view obsoleteDeleted = "\nObsolete files deleted!\n\n";
// The search for numbered files (.c01, .e01, ...) that -k deletes stops after this many gaps.
constexpr unsigned mostGapsWhenDeleting = 10;
// The automatic join stops after this many missing report numbers in a row.
constexpr unsigned mostGapsWhenJoining = 5;

// Pads to two hexadecimal digits: 10 gives `0a` and 255 gives `ff`. File numbers in names are
// therefore hexadecimal, while the messages of this code print part numbers in decimal.
std::string hex2(unsigned value, bool upper) {
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", value);
    return text;
}

// Adds the quotes and changes no byte of the name. Making a name fit to show is the separate step
// shownName, which a caller applies before this one.
std::string quoted(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '\'';
    text += name;
    text += '\'';
    return text;
}

// Appends an s for any count but one: 0 gives `0 lines`, 1 gives `1 line`. It suits just words
// that form their plural that way.
std::string plural(std::size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// A name as the operator gave it, taken apart.
struct GivenName {
    // The DOS directory with its last separator, or a drive; empty for the current directory.
    std::string directory;
    // The last component of the name, extension included, in the case given.
    std::string base;
    // The base up to its last dot, or the whole base when it has none.
    std::string stem;
    // Lower case, without its dot.
    std::string extension;
};

// Cuts after the last slash or backslash. With neither, a colon in second place is the separator:
// `c:foo.err` gives directory `c:`, base `foo.err` and stem `foo`. The separator stays with the
// directory, so directory and base put together are the name again.
GivenName splitName(const std::string& name) {
    GivenName given;
    std::size_t separator = name.find_last_of("\\/");
    if (separator == std::string::npos && name.size() >= 2 && name[1] == ':') separator = 1;
    given.directory = separator == std::string::npos ? "" : name.substr(0, separator + 1);
    given.base = separator == std::string::npos ? name : name.substr(separator + 1);
    // Without a dot rfind gives npos, and substr then takes the whole base as the stem. A name
    // that is all extension, such as `.cor`, has an empty stem.
    std::size_t dot = given.base.rfind('.');
    given.stem = given.base.substr(0, dot);
    given.extension = extensionOf(given.base);
    return given;
}

// The number is hexadecimal: part 10 of foo lies in `foo.p0a` and part 16 in `foo.p10`.
std::string partFileName(const std::string& stem, unsigned part) { return stem + ".p" + hex2(part, false); }

// Goes by regularFileStatus, which suits files to be read or deleted. placeOfReceivedFile asks
// hostEntryExists instead, because there other kinds of entry must count too.
bool exists(const std::string& hostPath) { return regularFileStatus(hostPath).has_value(); }

// Reads a file line by line; false when it cannot be opened.
template <typename OnLine>
bool readLines(const std::string& hostPath, OnLine&& onLine) {
    // Tested before the path is opened, so that an entry which is no regular file is answered with
    // false and not read from.
    if (!exists(hostPath)) return false;
    InputFile in(hostPath);
    if (!in.isOpen()) return false;
    LineSplitter splitter;
    // The callback's return value asks for the next chunk; holdsSevenplusParts returns false there
    // to end its reading early. The splitter carries a line that spans two chunks.
    bool read = readInChunks(in, [&](std::string_view chunk) {
        splitter.take(chunk, onLine);
        return true;
    });
    // A read that breaks off is thrown, not told as false: by then onLine may have taken lines of
    // the file, and the caller could not tell that from a file that was never opened.
    if (!read) throw FileError("Read error on '" + hostPath + "'.");
    // Hands over a last line that no line end closes.
    splitter.finish(onLine);
    return true;
}

// Writes each piece the decoder gives at the piece's own offset, so the parts may come in any
// order. A repeated piece is compared with the bytes held and not written; a difference is noted
// in the decoder, where decodeFrom finds it once the files are read. The result of readLines is
// dropped, so a file that cannot be opened feeds nothing, and the callers judge by what the
// decoder has.
void feedFile(const std::string& hostPath, Decoder& decoder, PendingFile& output) {
    readLines(hostPath, [&](std::string_view line) {
        std::optional<Piece> piece = decoder.takeLine(line);
        if (!piece) return;
        if (!piece->repeated) {
            output.writeAt(piece->view(), piece->offset);
        } else if (!output.holdsAt(piece->view(), piece->offset)) {
            decoder.noteDifferingCopy(*piece);
        }
    });
}

// A received file's name after the received-name rules, and its host path.
struct OutputPlace {
    // The bare name for messages; hostPath also has the output directory in it and is what a file
    // is committed to.
    std::string name;
    std::string hostPath;
};

// Where the file that `record` describes is written in `outDirectory`; nothing, once said
// why, when the rules refuse its name or a file of that name exists and is not to be replaced.
std::optional<OutputPlace> placeOfReceivedFile(const DamageRecord& record, const std::string& outDirectory,
                                               bool overwrite, const Printer& out,
                                               const Printer& errors) {
    ReceivedName received = receivedNameOf(record.outputName(), lowerCased(record.headerName));
    // A refused name ends the matter before the directory is looked at, and no other name is made
    // up for it.
    if (received.refused()) {
        say(errors, "\a\n" + nameNotice(received) +
                        " Break.\n"
                        "Decode received files in a directory of their own and rename the file there.\n");
        return std::nullopt;
    }
    if (received.changed()) say(out, "\a\n" + nameNotice(received) + "\n");
    const std::string& name = received.name;
    std::string target = pathIn(outDirectory, name);
    // Any entry counts, a FIFO or a dangling link too: an output is never put over one unasked.
    if (hostEntryExists(target)) {
        if (!overwrite) {
            say(errors, "\a\n" + quoted(shownName(name)) + " exists and is not replaced. Break.\n"
                            "Move it away and run 7plus again, or give -y to replace it.\n");
            return std::nullopt;
        }
        // Told ahead of the replacement, which happens when the caller commits its file to the
        // path returned.
        say(out, "\a\nExisting " + quoted(shownName(name)) + " overwritten with new file.\n");
    }
    // Nothing has been written or deleted up to here. The caller still holds its pending file and
    // may keep the data in another way when it gets no place.
    return OutputPlace{name, target};
}

// Deletes the numbered files stem.X01, stem.X02, ... that exist, until too many are missing
// in a row; gives whether one was deleted.
bool deleteNumbered(const std::string& directory, const std::string& stem, char letter, unsigned last = 0xFF,
                    unsigned mostGaps = mostGapsWhenDeleting) {
    bool deleted = false;
    unsigned gaps = 0;
    // Ten gaps in a row are bridged and the eleventh ends the search: after `.c01` the next file
    // may be `.c0c`, with ten numbers missing between, but a lone `.c0d` is not reached. A file
    // that exists and cannot be unlinked counts as a gap too.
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

// True just when a file was really removed. One that is absent and one that cannot be unlinked
// both give false, without a message.
bool deleteIfThere(const std::string& hostPath) { return exists(hostPath) && ::unlink(hostPath.c_str()) == 0; }

// What -k deletes once the file is whole: the received parts, the reports and the
// correction files of the name.
bool deleteObsoleteFiles(const std::string& directory, const std::string& stem, unsigned parts) {
    // Takes together whatever may lie in the input's directory under the stem. The result tells
    // the caller whether to mention a deletion at all.
    bool deleted = deleteIfThere(pathIn(directory, stem + ".7pl"));
    // The number of parts is known here, so each part file is tried whatever gaps lie between. The
    // numbered corrections and reports below have no known count and need the gap limit.
    for (unsigned part = 1; part <= parts; ++part)
        deleted = deleteIfThere(pathIn(directory, partFileName(stem, part))) || deleted;
    // The call stands to the left of `||` in each of these lines, so that it runs even when
    // something has been deleted already. The other way round, short-circuit evaluation would skip
    // the remaining files after the first success.
    deleted = deleteIfThere(pathIn(directory, stem + ".cor")) || deleted;
    deleted = deleteNumbered(directory, stem, 'c') || deleted;
    deleted = deleteIfThere(pathIn(directory, stem + ".err")) || deleted;
    deleted = deleteNumbered(directory, stem, 'e') || deleted;
    return deleted;
}

// Both files come from one record: the index is what CorrectionRun::open reads back beside the
// metafile, the report is what goes to the sender. They have to list the same missing lines.
void writeDamageFiles(const std::string& outDirectory, const std::string& stem, const DamageRecord& record) {
    writeBinaryFile(pathIn(outDirectory, stem + ".7ix"), indexBytes(record));
    writeTextFile(pathIn(outDirectory, stem + ".err"), errorReportText(record));
}

void sayCannotOpen(const Printer& errors, const std::string& name) {
    say(errors, "\a\n" + quoted(name) + ": Can't open. Break.\n");
}

// Announces the missing check sum and decides nothing. An error report is used all the same, a
// correction file just when force is given.
void sayNoCrc(const Printer& out, const std::string& name) {
    say(out, "\n");
    say(out, quoted(name) + ": no CRC found.\n");
    say(out, noCrcLine);
}

// `missing` is the marker as the message shows it, which the callers write out themselves; it is
// not the constant that checkSumOf searched for.
void sayCannotCalculate(const Printer& errors, std::string_view missing, const std::string& name) {
    say(errors,
        "\n\aCan't calculate CRC\nString '" + std::string(missing) + "' not found in " + quoted(name) + ".\nBreak.\n");
}

// ---- Correcting a metafile ----

// A correction run: the metafile copied into a new file, filled in from correction files and
// re-sent parts, and put in place (or under the output name) at the end, so that a run that
// is refused leaves the old metafile and index as they were.
class CorrectionRun {
public:
    // outDirectory is built from `this->directory`, since the parameter of that name has been
    // moved from by then. This needs directory to be declared before outDirectory, as members are
    // initialized in declaration order. The arguments and both printers are held by reference and
    // must outlive the run.
    CorrectionRun(const RecoveryOptions& arguments, const Printer& out, const Printer& errors, std::string directory,
                  std::string stem)
        : arguments(arguments),
          out(out),
          errors(errors),
          directory(std::move(directory)),
          outDirectory(arguments.besideInput ? this->directory : std::string()),
          stem(std::move(stem)) {}

    // Reads the index and the metafile; an exit code when that fails.
    std::optional<int> open() {
        // Has to succeed before any other method that works on lines is called: it fills record,
        // plan, missing, left and meta, which they use unchecked. Index and metafile are sought in
        // outDirectory, where decodeFrom put them, while corrections are read from the input's
        // directory.
        indexPath = pathIn(outDirectory, stem + ".7ix");
        metaPath = pathIn(outDirectory, stem + ".7mf");
        std::optional<std::string> index = readWholeFile(indexPath);
        if (!index) {
            sayCannotOpen(errors, stem + ".7ix");
            return exitCode::cannotOpen;
        }
        std::optional<struct stat> metaStatus = regularFileStatus(metaPath);
        if (!metaStatus) {
            sayCannotOpen(errors, stem + ".7mf");
            return exitCode::cannotOpen;
        }
        std::optional<DamageRecord> parsed = parseIndex(*index);
        // A metafile of any other size than the index records is refused, because the line offsets
        // worked out from that index would not fit it. The comparison counts on parseIndex giving
        // a size in each record it returns.
        if (!parsed || static_cast<std::uint64_t>(metaStatus->st_size) != *parsed->size) {
            say(errors, "\aNo index info found.\n\aInvalid index info.\n");
            return exitCode::badRecoveryFile;
        }
        record = std::move(*parsed);
        plan = record.plan();
        // One flag for each code line, rounded up for a short last line: a size of two full lines
        // and one byte gives three flags.
        missing.assign(static_cast<std::size_t>((plan.size + bytesPerCodeLine - 1) / bytesPerCodeLine), false);
        for (std::uint32_t line : record.missing) {
            // A number listed twice counts once and one beyond the end is passed over. So `left`
            // equals the number of flags set, and finish can take zero to mean that the file is
            // whole.
            if (line < missing.size() && !missing[line]) {
                missing[line] = true;
                ++left;
            }
        }
        // Has to exist before copyMetafile writes into it. The old metafile is still readable
        // under the same path, since the new one takes its place at the commit.
        meta = std::make_unique<PendingFile>(metaPath);
        copyMetafile();
        return std::nullopt;
    }

    std::size_t linesLeft() const { return left; }
    const DamageRecord& damage() const { return record; }
    // Looks through each part's share of the flags and stops at its first gap, so a part is listed
    // once and the numbers rise. correctFromParts relies on that order when it looks for part 1 at
    // the front.
    std::vector<unsigned> partsWithGaps() const {
        std::vector<unsigned> parts;
        for (unsigned part = 1; part <= plan.parts; ++part) {
            // offsetOfPart counts bytes; divided by the bytes of a code line it gives the part's
            // first line in the numbering of the whole file.
            std::uint64_t first = plan.offsetOfPart(part) / bytesPerCodeLine;
            for (unsigned line = 0; line < plan.linesInPart(part); ++line) {
                if (missing[static_cast<std::size_t>(first + line)]) {
                    parts.push_back(part);
                    break;
                }
            }
        }
        return parts;
    }

    // After `used` the caller notes the file, which the keep option may then delete; `used` does
    // not promise that a gap was filled. After `skipped` the run goes on without the file. After
    // `stop` it ends with stopExitCode().
    enum class Outcome { used, skipped, stop };

    // A correction file `name` (as shown) at `hostPath`.
    Outcome takeCorrectionFile(const std::string& name, const std::string& hostPath) {
        // The check sum, the identity of the file and its time are tested before a line is taken,
        // so a file turned down there has changed nothing. Conflicts with held lines can show only
        // while lines are taken and are judged afterwards. A file that cannot be read is skipped
        // without a message.
        std::optional<std::string> text = readWholeFile(hostPath);
        if (!text) return Outcome::skipped;
        CheckSum sum = checkSumOf(*text, correctionStart, correctionEnd);
        switch (sum.state) {
        case CheckSum::State::good: break;
        case CheckSum::State::differs: say(errors, "\a\n" + quoted(name) + " is corrupted.\n"); return Outcome::skipped;
        case CheckSum::State::noStart:
            say(errors, "\n\aCan't calculate CRC\nString '7PLUS corr' not found in " + quoted(name) + ".\n");
            return Outcome::skipped;
        case CheckSum::State::noEnd:
            say(errors, "\n\aCan't calculate CRC\nString ' P00:\n' not found in " + quoted(name) + ".\n");
            return Outcome::skipped;
        case CheckSum::State::missing:
            // With force the notice is mere information and goes to `out`; without it, it is the
            // reason for stopping and goes to `errors`.
            sayNoCrc(arguments.force ? out : errors, name);
            if (!arguments.force) {
                say(errors, "\n\aIf you want to use this cor-file anyway, run 7PLUS again\n"
                         "with the '-F' option (force usage). Bear in mind, that this can\n"
                         "cause irreparable damage to the metafile! Use at own risk.\n");
                // Set before returning, as the caller fetches the code through stopExitCode()
                // after it sees `stop`.
                stopCode = exitCode::badRecoveryFile;
                return Outcome::stop;
            }
            break;
        }
        std::optional<CorrectionHeader> header = parseCorrectionHeader(*text);
        if (!header || !belongs(header->headerName, header->size, header->linesPerPart)) {
            sayNotTheSameFile(name);
            return Outcome::skipped;
        }
        if (timesDiffer(header->timestamp, name)) return Outcome::stop;
        // The line number printed in the file goes along as the label, so fill can hold it against
        // the number inside the code line. A conflict does not break off the loop; fill remembers
        // it.
        forEachCorrectionLine(*text, [&](const CorrectionLine& entry) { fill(entry.part, entry.text, entry.line); });
        // Lines this file filled before its conflict showed lie in the pending metafile alone,
        // which the caller abandons by ending the run.
        if (contradicted(name)) return Outcome::stop;
        sayProgress(name);
        return Outcome::used;
    }

    // A file of 7plus parts `name` (as shown) at `hostPath`: its code lines fill the gaps of
    // the parts its headers name.
    // A re-sent part 1 brings the long name back, once its stop line shows it to be of the
    // same file: a part of another file with the same 8.3 name, size and split renames nothing.
    // `forNameOnly` takes nothing else from it and says nothing.
    Outcome takePartFile(const std::string& name, const std::string& hostPath, bool forNameOnly = false) {
        // The part that the next code lines belong to. It is 0 before the first header, after a
        // stop line, and after a header that cannot be read or is of another file; code lines met
        // then are dropped.
        unsigned part = 0;
        // Keeps the message about a foreign file to one, though each header of such a file is
        // turned down.
        bool refused = false;
        // readLines has no way to break off from inside, so the remaining lines are passed over
        // with this flag.
        bool stopped = false;
        bool afterHeader = false;
        // The name read after a part 1 header, held back until the stop line of that part shows
        // whether it may be believed.
        std::optional<std::string> longName;
        readLines(hostPath, [&](std::string_view line) {
            if (stopped) return;
            // Reads the flag and clears it in one step, so it holds for the single line after the
            // header. A code line that begins with a slash further down is then not taken for a
            // long name.
            bool first = std::exchange(afterHeader, false);
            if (isHeaderLine(line)) {
                // Cleared before the header is parsed: if it proves unreadable, the lines below it
                // must not be credited to the part before.
                part = 0;
                longName.reset();
                std::optional<HeaderFields> header = readFramingLine(line, parseHeaderLine);
                if (!header) return;
                if (!belongs(header->headerName, header->size, header->linesPerPart)) {
                    if (!refused && !forNameOnly) sayNotTheSameFile(name);
                    refused = true;
                    return;
                }
                part = header->part;
                // A long-name line is expected just after a header of part 1 that bears the
                // marker; other headers leave the flag off.
                afterHeader = part == 1 && header->marker == longNameMarker;
            } else if (isStopLine(line)) {
                std::optional<StopInfo> stop = readFramingLine(line, parseStopLine);
                // Only a stop line that closes an accepted part is compared, and a pass for the
                // name alone ignores a differing time. timesDiffer has already said why and set
                // the exit code when it returns true.
                if (part != 0 && stop && stop->timestamp && !forNameOnly && timesDiffer(*stop->timestamp, name))
                    stopped = true;
                // The time must equal the record's exactly; unlike in timesDiffer, neither force
                // nor an unknown time on one side loosens this. A long name that is just the
                // lower-cased header name is stored as empty, since it adds nothing to the header
                // name.
                if (!stopped && longName && stop && stop->timestamp && *stop->timestamp == record.timestamp)
                    record.longName = *longName == lowerCased(record.headerName) ? std::string() : *longName;
                part = 0;
                longName.reset();
            } else if (first && line.starts_with('/') && (longName = readFramingLine(line, parseLongNameLine))) {
                // The condition has assigned longName. If the line starts with a slash but does
                // not parse, longName is empty again and the line goes on to the next branch as an
                // ordinary code line.
                return;
            } else if (part != 0 && !forNameOnly) {
                // A part file prints no separate line number beside its code lines, so there is no
                // label to compare.
                fill(part, line, std::nullopt);
            }
        });
        // fill was not called in this mode, so no conflict can have come of it, and the file is
        // not to be listed as used.
        if (forNameOnly) return Outcome::skipped;
        if (stopped || contradicted(name)) return Outcome::stop;
        sayProgress(name);
        return Outcome::used;
    }

    // Meaningful after a method has returned `stop`; whoever returns that has set the code first.
    int stopExitCode() const { return stopCode; }

    // Ends the run: the file put under its name when whole, else metafile, index and report
    // written anew; `incompleteCode` is the exit code then.
    int finish(const std::vector<std::string>& usedFiles, int incompleteCode, bool quietWhenIncomplete = false) {
        // The last call of a run, since it closes and commits the metafile. What happens depends
        // on `left` alone: at zero the result goes out under its real name, otherwise the improved
        // metafile is kept for the next correction.
        std::string name = record.outputName();
        if (left == 0) {
            std::optional<OutputPlace> place = placeOfReceivedFile(record, outDirectory, arguments.overwrite, out, errors);
            if (!place) {
                // The data are complete but have no place to go. Kept as a metafile whose index
                // lists no missing line, they let a later run finish without the corrections being
                // needed again.
                keepMetafile();
                return exitCode::notReplaced;
            }
            name = place->name;
            const std::string& target = place->hostPath;
            meta->close();
            // The old metafile and its index are deleted after this commit and not before: if it
            // throws, both are still there to start from.
            meta->commitAs(target);
            setModificationTime(target, record.timestamp);
            deleteIfThere(metaPath);
            deleteIfThere(indexPath);
            // Takes everything of the stem in the input's directory, not just the files this run
            // used, since a whole file needs neither parts nor reports any more.
            if (arguments.keep && deleteObsoleteFiles(directory, stem, plan.parts))
                say(out, "\nObsolete files deleted!\nObsolete files deleted!\n\n");
            say(out, "\nCorrection successful! " + quoted(shownName(name)) + ", " + std::to_string(plan.size) +
                         " bytes.\n");
            return exitCode::success;
        }
        if (arguments.keep) {
            // While lines are still missing, just the files this run used are deleted. Reports,
            // and corrections that were skipped or not reached, stay.
            bool deleted = false;
            for (const std::string& used : usedFiles) deleted = deleteIfThere(used) || deleted;
            if (deleted) say(out, obsoleteDeleted);
        }
        keepMetafile();
        if (!quietWhenIncomplete) {
            // `left` is the count after this run's files, so the message shows what the next
            // report asks for.
            say(errors, "\nCorrection of " + quoted(shownName(name)) + " not successful.\n\n" +
                            plural(left, "corrupted line") + " left.\n");
        }
        return incompleteCode;
    }

private:
    // Copies the metafile into the new one, where a line that comes again is compared with
    // the one held.
    void copyMetafile() {
        // Copies chunk by chunk while counting the bytes. A total other than the size in the index
        // means that the file is not what open() measured, and it ends the run like a failed read.
        InputFile in(metaPath);
        std::uint64_t offset = 0;
        bool read = in.isOpen() && readInChunks(in, [&](std::string_view chunk) {
            meta->writeAt(chunk, offset);
            offset += chunk.size();
            return true;
        });
        if (!read || offset != plan.size) throw FileError("Read error on '" + metaPath + "'.");
    }

    // Parses the line as it came, and if that fails tries once more with what repairedLine makes
    // of it, which has to pass hasGoodChecks. The return type follows the parser, so headers, stop
    // lines and long-name lines share this one path; when both tries fail the result is empty.
    template <typename Parse>
    static auto readFramingLine(std::string_view line, Parse parse) -> decltype(parse(line)) {
        auto fields = parse(line);
        if (fields) return fields;
        std::optional<std::string> repaired = repairedLine(line, false, hasGoodChecks);
        return repaired ? parse(*repaired) : decltype(parse(line)){};
    }

    bool belongs(std::string_view headerName, std::uint32_t size, unsigned linesPerPart) const {
        return sameWithoutCase(headerName, record.headerName) && size == plan.size &&
               linesPerPart == record.linesPerPart;
    }

    void sayNotTheSameFile(const std::string& name) {
        say(errors, "\a\nCorrection file " + quoted(name) + " and metafile " + quoted(stem + ".7mf") +
                     " do not refer\nto the same original file!\n");
    }

    // A time of 0 on either side means that none is known, and then there is nothing to compare.
    // Force accepts any difference. When it returns true the message has been given and the exit
    // code set, so the caller has just to stop.
    bool timesDiffer(std::uint32_t timestamp, const std::string& name) {
        if (timestamp == 0 || record.timestamp == 0 || timestamp == record.timestamp || arguments.force) return false;
        say(errors, "\aWARNING! The timestamps in the metafile and the correction file\n" + quoted(name) +
                     " differ!\nIf you still want to go ahead with the correction, call 7PLUS again\n"
                     "with the addition of the '-f' option (force usage).\n"
                     "Bear in mind, that this can cause irreparable damage to the metafile!\nUse at own risk.\n");
        stopCode = exitCode::timesDiffer;
        return true;
    }

    // Ends in a carriage return so that the next progress text overwrites this one, and the spaces
    // wipe out what a longer text left behind. Callers print a line feed once they are through
    // with their files.
    void sayProgress(const std::string& name) {
        say(out, "Processing " + quoted(name) + ". Missing lines left: " + std::to_string(left) + "      \r");
    }

    // A code line of `part`; with `label`, the line number the correction file gives it,
    // which the line itself must carry.
    void fill(unsigned part, std::string_view text, std::optional<unsigned> label) {
        // Part 0 means that no part is open, and a number beyond the plan has no offset in this
        // file. Such a line is dropped without a message, as are lines that cannot be decoded or
        // that carry a number outside the part.
        if (part == 0 || part > plan.parts) return;
        std::optional<CodeLine> code = decodeCodeLine(text);
        if (!code) {
            // A repair is accepted if the repaired line decodes, so the decoding below it gives a
            // value.
            std::optional<std::string> repaired =
                repairedLine(text, true, [](std::string_view line) { return decodeCodeLine(line).has_value(); });
            if (!repaired) return;
            code = decodeCodeLine(*repaired);
        }
        // The line number comes from received data. Keeping it below the part's line count keeps
        // `absolute` inside that part, and so inside the flags.
        if ((label && code->lineNumber != *label) || code->lineNumber >= plan.linesInPart(part)) return;
        std::uint64_t absolute = plan.offsetOfPart(part) / bytesPerCodeLine + code->lineNumber;
        std::uint64_t offset = absolute * bytesPerCodeLine;
        std::size_t length = plan.size - offset < bytesPerCodeLine ? static_cast<std::size_t>(plan.size - offset)
                                                                   : bytesPerCodeLine;
        std::string_view bytes(code->bytes.data(), length);
        // A held line is compared and not written over, whichever file brought it. The first
        // conflict is remembered and stays, so any later contradicted() stops the run.
        if (!missing[static_cast<std::size_t>(absolute)]) {
            if (!conflict && !meta->holdsAt(bytes, offset)) conflict = ConflictingCopies{part, code->lineNumber};
            return;
        }
        meta->writeAt(bytes, offset);
        // Flag and count change together, after the write has gone through. Changing one without
        // the other would make finish take a file with gaps for whole, or a whole one for damaged.
        missing[static_cast<std::size_t>(absolute)] = false;
        --left;
    }

    // Whether a line of `name` disagreed with the one held, from the metafile or an earlier
    // correction: a forged or foreign file, whose other lines are not to be trusted either.
    bool contradicted(const std::string& name) {
        // Asked after a file's last line. It leaves the conflict set and gives the code for the
        // caller, who returns without finish(), so neither metafile nor index is replaced.
        if (!conflict) return false;
        say(errors, "\a\n" + quoted(shownName(name)) + ": line " + std::to_string(conflict->line) + " of part " +
                        std::to_string(conflict->part) +
                        " differs from the line already held. Break.\n"
                        "A forged or foreign correction may have come: nothing is written.\n");
        stopCode = exitCode::headerCorrupted;
        return true;
    }

    // Puts the filled-in metafile in place with an index and a report of what is still missing.
    void keepMetafile() {
        // The metafile is put in place before the index. If writing the index then fails, the old
        // one at worst calls held lines missing and they are filled again; a new index beside an
        // old metafile would pass off gaps as data.
        meta->close();
        meta->commitAs(metaPath);
        // Works on a copy, since the record still has the list of missing lines that the index
        // gave; the present state is in the flags.
        DamageRecord remaining = record;
        remaining.missing.clear();
        for (std::size_t line = 0; line < missing.size(); ++line) {
            if (missing[line]) remaining.missing.push_back(static_cast<std::uint32_t>(line));
        }
        writeBinaryFile(indexPath, indexBytes(remaining));
        // With nothing missing there is nothing to ask the sender for, so no report is written.
        if (!remaining.missing.empty()) writeTextFile(pathIn(outDirectory, stem + ".err"), errorReportText(remaining));
    }

    const RecoveryOptions& arguments;
    const Printer& out;
    const Printer& errors;
    // Where the named input lies; corrections, parts and the files to be deleted are sought here.
    std::string directory;
    // Where metafile, index, report and result lie. It is empty, meaning the current directory,
    // unless the output is to go beside the input.
    std::string outDirectory;
    std::string stem;
    std::string indexPath;
    std::string metaPath;
    // As the index gave it, except that takePartFile may bring the long name back. Its list of
    // missing lines is not kept up while gaps are filled.
    DamageRecord record;
    // Worked out once in open(); the line offsets and ranges of the run all come from it.
    PartPlan plan;
    // Per absolute line: not held yet. A held line is in the new metafile, a bit a line.
    std::vector<bool> missing;
    // The first disagreement between a held line and a new copy. Nothing clears it again.
    std::optional<ConflictingCopies> conflict;
    // The number of flags set in `missing`, counted up in open() and down in fill().
    std::size_t left = 0;
    // The new metafile. Null until open() has accepted index and metafile, and of no further use
    // after finish().
    std::unique_ptr<PendingFile> meta;
    int stopCode = exitCode::failed;
};

// Correction files NAME and, for a `.cor`, `stem.c01`, `stem.c02`, ... beside it, until one
// is missing or no line is.
std::optional<int> takeCorrectionFiles(CorrectionRun& run, const std::string& directory, const std::string& shownFirst,
                                       const std::string& firstPath, const std::string& stem, bool withContinuations,
                                       std::vector<std::string>& used) {
    // Turns `stop` into the run's exit code and notes the path of a used file for deletion. A
    // skipped file ends nothing, so a damaged `.cor` does not keep `.c01` from being tried.
    auto take = [&](const std::string& name, const std::string& path) -> std::optional<int> {
        CorrectionRun::Outcome outcome = run.takeCorrectionFile(name, path);
        if (outcome == CorrectionRun::Outcome::stop) return run.stopExitCode();
        if (outcome == CorrectionRun::Outcome::used) used.push_back(path);
        return std::nullopt;
    };
    // The first file is taken even when no line is missing, and its lines are then checked against
    // those held.
    if (std::optional<int> code = take(shownFirst, firstPath)) return code;
    if (!withContinuations) return std::nullopt;
    // No gap is bridged here, unlike when deleting: with `.c01` and `.c03` but no `.c02`, just
    // `.c01` is taken. The count is tested before each file, so none is read after the last gap is
    // filled.
    for (unsigned number = 1; number <= 0xFF && run.linesLeft() > 0; ++number) {
        std::string name = stem + ".c" + hex2(number, false);
        std::string path = pathIn(directory, name);
        if (!exists(path)) break;
        if (std::optional<int> code = take(name, path)) return code;
    }
    return std::nullopt;
}

int correctFromCorrectionFile(const RecoveryOptions& arguments, const GivenName& given, const Printer& out,
                              const Printer& errors, bool blockAlreadyShown) {
    // Metafile, index and continuation files go by the lower-cased stem, while the correction
    // itself is opened under the base as given: `FOO.COR` is looked for by that name and used on
    // `foo.7mf`.
    std::string stem = lowerCased(given.stem);
    CorrectionRun run(arguments, out, errors, given.directory, stem);
    try {
        if (std::optional<int> code = run.open()) return *code;
        // decodeFrom prints the heading itself before it comes here.
        if (!blockAlreadyShown) say(out, correctingBlock);
        std::vector<std::string> used;
        std::string path = pathIn(given.directory, given.base);
        // Just a file named `.cor` draws its numbered continuations in. Given `foo.c02`, the run
        // uses that one file.
        if (std::optional<int> code = takeCorrectionFiles(run, given.directory, given.base, path, stem,
                                                          given.extension == "cor", used))
            return *code;
        // Leaves the progress line, which ended in a carriage return, so that the next message
        // does not overwrite it.
        say(out, "\n");
        return run.finish(used, exitCode::correctionIncomplete);
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
}

// A metafile of the name is there: its gaps are filled from re-sent parts `stem.pNN` and
// then from `stem.cor`, ...
int correctFromParts(const RecoveryOptions& arguments, const GivenName& given, const Printer& out, const Printer& errors) {
    // Takes the stem as given, like decodeFrom, which wrote the metafile under it. The run is set
    // up before the try block, but nothing is read until open().
    CorrectionRun run(arguments, out, errors, given.directory, given.stem);
    try {
        if (std::optional<int> code = run.open()) return *code;
        say(out, correctingBlock);
        std::string corPath = pathIn(given.directory, given.stem + ".cor");
        bool withCorrection = exists(corPath);
        std::vector<std::string> used;
        bool anyFound = false;
        // Taken once, before any file is read: it says which part files are worth opening and does
        // not shrink as the gaps are filled.
        std::vector<unsigned> gaps = run.partsWithGaps();
        // A part 1 that came again names the file when the long-name line of the first was
        // damaged, though none of its code lines is missing.
        std::string firstPath = pathIn(given.directory, partFileName(given.stem, 1));
        // Needed just when part 1 has no gap; otherwise the loop below reads the file in full and
        // picks up the long name on the way. As the list rises, a look at its front tells whether
        // part 1 is in it.
        if (run.damage().longName.empty() && (gaps.empty() || gaps.front() != 1) && exists(firstPath))
            run.takePartFile(given.directory + partFileName(given.stem, 1), firstPath, true);
        for (unsigned part : gaps) {
            std::string name = partFileName(given.stem, part);
            std::string path = pathIn(given.directory, name);
            // A part that has not come again is no error here. Its lines stay missing and are
            // counted at the end.
            if (!exists(path)) continue;
            anyFound = true;
            if (run.takePartFile(given.directory + name, path) == CorrectionRun::Outcome::stop)
                return run.stopExitCode();
            used.push_back(path);
        }
        // Corrections come after the parts and are read just if the parts left something open.
        if (run.linesLeft() > 0 && withCorrection) {
            if (std::optional<int> code = takeCorrectionFiles(run, given.directory, given.stem + ".cor", corPath,
                                                              given.stem, true, used))
                return *code;
            say(out, "\n");
            // The correction files had their say: what is still missing is a correction that
            // stayed incomplete.
            return run.finish(used, exitCode::correctionIncomplete);
        }
        if (!anyFound && run.linesLeft() > 0) say(errors, "None of the required files have been found.\n");
        say(out, "\n");
        // The same code that decodeFrom gives for an incomplete decode without a correction, so
        // both tell the caller that lines are still wanted.
        return run.finish(used, exitCode::linesMissing);
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
}

// ---- Decoding ----

// Where the parts are: the file itself, or part files `stem.p01` ... beside it.
struct PartSources {
    // Empty as long as no file has been found, which is what decodeParts tests while it searches.
    std::string firstHostPath;
    // The name shown for the first file.
    std::string firstName;
    // The further parts lie in files `stem.pNN` of their own.
    bool partFiles = false;
    // The number of the part the first file stands for. With the sysop option, decodeFrom does not
    // look for the parts before it.
    unsigned firstPart = 1;
};

void sayAllPartsNeeded(const Printer& errors) {
    say(errors,
        "\nYou must have all parts to be able to decode!\n              ===\nGet the missing files and try again.\n");
}

// Gives the exit code as well, so that a caller can say it and return in one statement.
int sayBit8Stripped(const Printer& errors, const std::string& name) {
    say(errors, "\a\n" + quoted(name) +
                    ":\nBit 8 has been stripped! Can't decode.\n"
                    "Please check all settings of your terminal and tnc regarding 8 bit transfer.\n"
                    "You will have to re-read " +
                    quoted(name) + " from the mailbox\nafter having corrected the settings.\n");
    return exitCode::bit8Stripped;
}

// Feeds the first file, fetches the further parts, turns down conflicting copies, and ends in one
// of three ways: the whole file in place; a metafile with index and report; or these followed at
// once by a correction run when `stem.cor` is already there. The returns before the commit leave
// no metafile under its name.
int decodeFrom(const RecoveryOptions& arguments, const GivenName& given, const PartSources& sources, const Printer& out,
               const Printer& errors) {
    std::string outDirectory = arguments.besideInput ? given.directory : std::string();
    std::string corPath = pathIn(given.directory, given.stem + ".cor");
    bool withCorrection = exists(corPath);
    say(out, decodingBlock);
    try {
        PendingFile metafile(pathIn(outDirectory, given.stem + ".7mf"));
        Decoder decoder;
        feedFile(sources.firstHostPath, decoder, metafile);
        // No number of parts means that no header could be used. The causes are tried from the
        // most telling on: headers that lost their 8th bit, then no start line at all, then a
        // start line that cannot be read.
        if (!decoder.parts()) {
            if (decoder.strippedHeaders() > 0) return sayBit8Stripped(errors, sources.firstName);
            if (decoder.startLines() == 0) {
                say(errors, "\a" + quoted(sources.firstName) + ": 7PLUS-startline not found. Break.\n");
                return exitCode::startLineMissing;
            }
            say(errors, quoted(sources.firstName) + ": Header is corrupted. Can't continue.\n");
            return exitCode::headerCorrupted;
        }
        unsigned parts = *decoder.parts();
        for (unsigned part = 1; part <= parts; ++part) {
            // The sysop option works with what has come: parts before the first file's, and
            // further ones that are absent, are passed over where they would otherwise end the
            // run.
            if (decoder.hasPart(part) || (arguments.sysop && part < sources.firstPart)) continue;
            if (!sources.partFiles) {
                if (arguments.sysop) continue;
                // The part may well have come, through a channel that cleared the 8th bit.
                if (decoder.strippedHeaders() > 0) return sayBit8Stripped(errors, sources.firstName);
                char number[8];
                // Decimal in the message although the file name is hexadecimal: part 10 is shown
                // as 010 and looked for as `foo.p0a`.
                std::snprintf(number, sizeof number, "%03u", part);
                say(errors, "\a\n" + quoted(sources.firstName) + ": part " + number + " not found. Break.\n");
                sayAllPartsNeeded(errors);
                return exitCode::cannotOpen;
            }
            std::string name = partFileName(given.stem, part);
            std::string path = pathIn(given.directory, name);
            if (!exists(path)) {
                if (arguments.sysop) continue;
                say(errors, "\a\n" + quoted(given.directory + name) + ": Not found. Break.\n");
                sayAllPartsNeeded(errors);
                return exitCode::cannotOpen;
            }
            // The decoder's counters run over all files. Noting them before the file is fed lets
            // the difference afterwards tell what this one file held.
            std::uint64_t startLinesBefore = decoder.startLines();
            std::uint64_t strippedBefore = decoder.strippedHeaders();
            feedFile(path, decoder, metafile);
            // What counts is whether the wanted part is there now, not what the file is called. If
            // it is not, the reasons follow in the same order as for the first file: 8th bit lost,
            // no start line, another part.
            if (decoder.hasPart(part)) continue;
            if (decoder.strippedHeaders() > strippedBefore) return sayBit8Stripped(errors, name);
            if (decoder.startLines() == startLinesBefore) {
                say(errors, "\a" + quoted(name) + ": 7PLUS-startline not found. Break.\n");
                return exitCode::startLineMissing;
            }
            char number[8];
            std::snprintf(number, sizeof number, "%03u", part);
            say(errors, "\a" + quoted(name) + ": File does not contain part " + number + ". Break.\n");
            return exitCode::wrongPart;
        }
        // Looked at once the files are all read and before anything is committed, because a second
        // copy of a line may come in any of them.
        if (std::optional<ConflictingCopies> conflict = decoder.conflict()) {
            say(errors, "\a\n" + quoted(sources.firstName) + ": two good copies of line " +
                         std::to_string(conflict->line) + " of part " + std::to_string(conflict->part) +
                         " differ. Break.\nA forged part may have come with the real one: nothing is decoded.\n");
            return exitCode::headerCorrupted;
        }
        DecodingResult result = decoder.result();
        // Pieces were written at their offsets, so a missing tail would leave the file short.
        // CorrectionRun::open accepts a metafile just at the size its index records.
        metafile.resize(result.size);

        if (result.complete) {
            std::optional<OutputPlace> place =
                placeOfReceivedFile(decoder.damageRecord(), outDirectory, arguments.overwrite, out, errors);
            // The decoded data are dropped here, unlike in CorrectionRun::finish: the received
            // files have not been deleted yet and can be decoded again.
            if (!place) return exitCode::notReplaced;
            const std::string& target = place->hostPath;
            metafile.close();
            metafile.commitAs(target);
            if (result.timestamp) setModificationTime(target, *result.timestamp);
            // Comes after the commit, so the received parts are not deleted before the decoded
            // file is in place.
            if (arguments.keep && deleteObsoleteFiles(given.directory, given.stem, parts)) say(out, obsoleteDeleted);
            say(out, "\nDecoding successful! " + quoted(shownName(place->name)) + ", " +
                         std::to_string(result.size) + " bytes.\n");
            return exitCode::success;
        }

        // Fetched before the files are written, since index, report and the messages below all
        // draw on this one record.
        DamageRecord record = decoder.damageRecord();
        metafile.close();
        metafile.commit();
        writeDamageFiles(outDirectory, given.stem, record);
        say(errors, "\nDecoding of " + quoted(shownName(record.outputName())) + " not successful.\n\n" +
                        plural(record.missing.size(), "line") + " corrupted, " +
                        plural(decoder.rebuiltLines(), "line") + " rebuilt.\n");
        // Integer division sets the limit: 62000 bytes give 100, so 101 missing lines bring the
        // warning and 100 do not. Below 620 bytes the limit is 0 and a single missing line is
        // enough. With the sysop option absent parts are expected, so there is no warning.
        const bool warned = !arguments.sysop && record.missing.size() > result.size / 620;
        if (warned) {
            say(errors, "\nWARNING:\n========\n"
                     "More than 10% of all lines are corrupted! Are you sure, your communications\n"
                     "programm is set correctly to handle 7PLUS files (character conversion ect..)?\n"
                     "Maybe you didn't get parts of the files because of link failures?\n"
                     "Of course, the cause may lie with the originating source...\n\n");
        }
        // What the receiver does next, unless the correction is already here and follows.
        if (!withCorrection) {
            // The warning ends in an empty line of its own; without it, the line feed here sets
            // the advice apart from the count above.
            say(errors, std::string(warned ? "" : "\n") + "The error report " + quoted(shownName(outDirectory + given.stem + ".err")) +
                            " has been written. Send it back to the sender,\n"
                            "who answers it with a correction file (kwikup makes one of the report).\n"
                            "With " + quoted(shownName(given.directory + given.stem + ".cor")) +
                            " here, decode again: 7plus " + shownName(given.directory + given.stem) + "\n");
        }
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
    // By now metafile, index and report are in place, which the correction run needs since it
    // opens them from disk.
    if (!withCorrection) return exitCode::linesMissing;
    say(out, correctingBlock);
    // Directory and stem stay as given and just the file changes. The extension `cor` makes
    // correctFromCorrectionFile take the numbered continuations too.
    GivenName correction = given;
    correction.base = given.stem + ".cor";
    correction.extension = "cor";
    return correctFromCorrectionFile(arguments, correction, out, errors, true);
}

// Searches in order: the template named by option; the report's own, so that `in/foo.err` finds
// `in/foo.def`; then `format.def`. shownName is set whether or not the file exists, because the
// caller names it when the template cannot be read.
std::optional<std::string> templateFor(const RecoveryOptions& arguments, const GivenName& report, std::string& shownName) {
    std::string name;
    if (arguments.templateName) {
        name = *arguments.templateName;
    } else {
        std::string own = report.directory + report.stem + ".def";
        if (isRegularFile(hostPathOf(own))) {
            shownName = own;
            return hostPathOf(own);
        }
        name = "format.def";
    }
    // A template named without a directory lies beside the original when one is given, and
    // otherwise in the current directory: the station's, where kwikup keeps its format.def.
    if (arguments.secondName && name.find_first_of("\\/:") == std::string::npos) {
        std::string beside = splitName(*arguments.secondName).directory + name;
        // The place beside the original is taken just if a file is there; otherwise the name stays
        // as it was and means the current directory.
        if (isRegularFile(hostPathOf(beside))) name = beside;
    }
    shownName = name;
    return hostPathOf(name);
}

}  // namespace

// Reads no further than the chunk with the first header line, as the callback then returns false.
// The call to finish covers a header in a last line without a line end. A file that cannot be
// opened holds no parts.
bool holdsSevenplusParts(const std::string& hostPath) {
    InputFile in(hostPath);
    if (!in.isOpen()) return false;
    LineSplitter splitter;
    bool found = false;
    auto onLine = [&](std::string_view line) { found = found || isHeaderLine(line); };
    readInChunks(in, [&](std::string_view chunk) {
        splitter.take(chunk, onLine);
        return !found;
    });
    splitter.finish(onLine);
    return found;
}

// Works out what the name stands for: a partial output to be completed, then a file of that very
// name, then, for a name without extension, its `.p01` or `.7pl`. The first that fits is used, and
// the first file's kind tells decodeFrom where the further parts are.
int decodeParts(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    GivenName given = splitName(arguments.fileName);
    std::string outDirectory = arguments.besideInput ? given.directory : std::string();
    // A partial output of the name is completed from what has come since, not decoded again.
    if (exists(pathIn(outDirectory, given.stem + ".7mf"))) return correctFromParts(arguments, given, out, errors);
    PartSources sources;
    std::optional<std::string> named = hostPathOf(arguments.fileName);
    // If the name as given is no regular file, the path is built from its two halves. From here on
    // `named` holds a value, which the dereferences below count on.
    if (!isRegularFile(named)) named = pathIn(given.directory, given.base);
    // The letter p and two hexadecimal digits, as in `p0a`. The extension has been lower-cased, so
    // `P0A` counts too.
    bool isPartFile = given.extension.size() == 3 && given.extension[0] == 'p' &&
                      std::isxdigit(static_cast<unsigned char>(given.extension[1])) &&
                      std::isxdigit(static_cast<unsigned char>(given.extension[2]));
    // A bare name that holds no parts is the file they decode to, not one of them.
    if (exists(*named) && (!given.extension.empty() || holdsSevenplusParts(*named))) {
        sources = {*named, given.base, isPartFile, 1};
        // Both digits have been checked, so stoul has a number to read: `p0a` gives 10.
        if (isPartFile) sources.firstPart = static_cast<unsigned>(std::stoul(given.extension.substr(1), nullptr, 16));
    } else if (given.extension.empty()) {
        // Without the sysop option a set must start at `.p01`. With it the numbers 1 to 255 are
        // tried and the first file that exists becomes the start; the test for an empty path ends
        // the search.
        unsigned lastTried = arguments.sysop ? 0xFF : 1;
        for (unsigned part = 1; part <= lastTried && sources.firstHostPath.empty(); ++part) {
            std::string path = pathIn(given.directory, partFileName(given.stem, part));
            if (exists(path)) sources = {path, partFileName(given.stem, part), true, part};
        }
        std::string single = pathIn(given.directory, given.stem + ".7pl");
        // The single file is a second choice, used just when no part file was found.
        if (sources.firstHostPath.empty() && exists(single)) sources = {single, given.stem + ".7pl", false, 1};
        if (sources.firstHostPath.empty()) {
            say(errors, "\a\n'" + arguments.fileName + ".7pl or " + arguments.fileName + ".p01': Can't open. Break.\n");
            return exitCode::cannotOpen;
        }
    } else {
        sayCannotOpen(errors, arguments.fileName);
        return exitCode::cannotOpen;
    }
    return decodeFrom(arguments, given, sources, out, errors);
}

// Builds the report from the index alone; the metafile is not opened. The report's name comes from
// the header name in the index and not from the name of the index file.
int recreateReport(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    GivenName given = splitName(arguments.fileName);
    std::optional<std::string> path = hostPathOf(arguments.fileName);
    std::optional<std::string> bytes = path ? readWholeFile(*path) : std::nullopt;
    if (!bytes) {
        sayCannotOpen(errors, arguments.fileName);
        return exitCode::cannotOpen;
    }
    say(out, recreatingBlock);
    std::optional<DamageRecord> record = parseIndex(*bytes);
    ReceivedName name = receivedNameOf(record ? reportNameOf(record->headerName) : std::string());
    // The test for a record stands first: for an unreadable index, the outcome must not depend on
    // what receivedNameOf makes of a name that is not there.
    if (!record || name.refused()) {
        say(errors, "\aNo index info found.\n\aInvalid index info.\n");
        return exitCode::badRecoveryFile;
    }
    if (name.changed()) say(out, "\a" + nameNotice(name) + "\n");
    try {
        writeTextFile(pathIn(arguments.besideInput ? given.directory : std::string(), name.name),
                      errorReportText(*record));
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
    say(out, "Error report has been recreated from " + quoted(arguments.fileName) + ".\n");
    return exitCode::success;
}

namespace {

// Where the original of a report is looked for, and what the correction becomes.
enum class CorrectionForm {
    // By hand: the original in the current directory or where the second name says; the
    // files NAME.cor, NAME.c01, ...; another time of the original is warned about.
    byHand,
    // In the encoding batch's form: the original beside the report or else in the current
    // directory, the station's template, every file of the set in the one upload file that
    // the batch copies; another time of the original ends the run, since the receiver would
    // refuse the correction.
    asUpload,
};

// The report's original at `path` when it is a regular file that can be opened; a link is
// followed only when the operator named the original, never for a name the report gives.
struct OpenedOriginal {
    // -1 when nothing was opened. Otherwise the caller of openOriginal has to close it.
    int descriptor = -1;
    // Taken from the open descriptor, so size and time belong to the very file whose bytes are
    // read later.
    struct stat status {};
};

OpenedOriginal openOriginal(const std::string& path, bool followLink) {
    OpenedOriginal opened;
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one; for regular files
    // the flag changes nothing. O_NOFOLLOW makes the call fail with ELOOP when the last component
    // is a symbolic link, which makeCorrection tells apart from a file that is not there.
    opened.descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (opened.descriptor < 0) return opened;
    // The kind of file is asked of the descriptor after opening, so the answer cannot be about
    // another file put under the name in between.
    if (::fstat(opened.descriptor, &opened.status) != 0 || !S_ISREG(opened.status.st_mode)) {
        ::close(opened.descriptor);
        opened.descriptor = -1;
        // makeCorrection looks at errno for ELOOP next. Setting a value of its own here keeps
        // whatever close or fstat left behind from being mistaken for a link.
        errno = EINVAL;
    }
    return opened;
}

// The original that kwikup's job names, once it has found the report to be for that upload
// of its own; nothing when the encoder is not run by such a job. Set and empty, it names
// none: the job answers no report.
std::optional<std::string> originalNamedByJob() {
    const char* named = std::getenv("KWIKUP_ORIGINAL");
    // An absent variable and an empty one mean different things: the first leaves the search to
    // makeCorrection, the second makes it refuse the report.
    if (named == nullptr) return std::nullopt;
    return std::string(named);
}

// Reads and checks the report, chooses and opens the original, compares size and time, reads the
// template, builds the whole set in memory and writes it last. A failure before the writing
// therefore leaves no file behind. The form decides where the original is sought, whether a
// changed time ends the run, and whether the set becomes several files or one.
int makeCorrection(const RecoveryOptions& arguments, const Printer& out, const Printer& failures, CorrectionForm form) {
    GivenName given = splitName(arguments.fileName);
    std::optional<std::string> reportPath = hostPathOf(arguments.fileName);
    std::optional<std::string> text = reportPath ? readWholeFile(*reportPath) : std::nullopt;
    if (!text) {
        sayCannotOpen(failures, arguments.fileName);
        return exitCode::cannotOpen;
    }
    CheckSum sum = checkSumOf(*text, reportStart, reportEnd);
    switch (sum.state) {
    case CheckSum::State::good: break;
    // A report without a check sum is used after a notice, while one whose check sum is wrong is
    // refused.
    case CheckSum::State::missing: sayNoCrc(out, arguments.fileName); break;
    case CheckSum::State::differs:
        say(failures, "\a\n" + quoted(arguments.fileName) + " is corrupted.\n");
        return exitCode::badRecoveryFile;
    case CheckSum::State::noStart:
        sayCannotCalculate(failures, "7PLUS error", arguments.fileName);
        return exitCode::badRecoveryFile;
    case CheckSum::State::noEnd:
        sayCannotCalculate(failures, "00\n", arguments.fileName);
        return exitCode::badRecoveryFile;
    }
    std::optional<DamageRecord> record = parseErrorReport(*text);
    if (!record) {
        say(failures, "\a\n" + quoted(arguments.fileName) + " is no valid error report. Break.\n");
        return exitCode::badRecoveryFile;
    }

    // The report comes from another station: a name with a directory in it is not followed.
    // A control byte is no such danger: the name is only looked up, and the file may well
    // bear it here.
    // Nor is a hidden one (a login script, a key), unless the station chose the original
    // itself: kwikup names one it recorded sending, or the operator names the file.
    const std::optional<std::string> namedByJob = form == CorrectionForm::asUpload ? originalNamedByJob() : std::nullopt;
    // A second name that ends in a separator is a directory. The file in it is still chosen by the
    // report, so it does not count as named by the operator.
    const bool namedByOperator = form != CorrectionForm::asUpload && arguments.secondName &&
                                 !arguments.secondName->ends_with('/') && !arguments.secondName->ends_with('\\');
    const bool chosenHere = (namedByJob && !namedByJob->empty()) || namedByOperator;
    // A name such as `.profile` passes just if the original was chosen on this side, and one with
    // a slash, backslash or colon does not pass at all.
    auto isLookedUp = [chosenHere](const std::string& name) {
        return !name.empty() && (chosenHere || name.front() != '.') && name.find_first_of("/\\:") == std::string::npos;
    };
    // The name from outputName comes first. If it may not be looked up, the lower-cased header
    // name gets the same test, so an unusable long name does not by itself sink the report.
    std::string originalName = record->outputName();
    if (!isLookedUp(originalName)) originalName = lowerCased(record->headerName);
    if (!isLookedUp(originalName)) {
        say(failures, "\a\n" + quoted(arguments.fileName) + " names no file of this directory. Break.\n");
        return exitCode::badRecoveryFile;
    }
    // The current directory is the starting choice. The branches below replace it in order of
    // rank: the file the job names, for an upload the one beside the report, by hand the second
    // name.
    std::string shownPath = originalName;
    std::string originalPath = pathIn("", originalName);
    bool followLink = false;
    if (namedByJob) {
        if (namedByJob->empty()) {
            say(failures, "\a\n" + quoted(arguments.fileName) +
                              " asks for a file this station has not sent: not answered. Break.\n");
            return exitCode::badRecoveryFile;
        }
        shownPath = *namedByJob;
        originalPath = *namedByJob;
    } else if (form == CorrectionForm::asUpload) {
        std::string besideReport = pathIn(given.directory, originalName);
        // An empty directory means that the report itself is in the current one, which the
        // starting choice covers already.
        if (!given.directory.empty() && isRegularFile(besideReport)) {
            shownPath = given.directory + originalName;
            originalPath = besideReport;
        }
    } else if (arguments.secondName) {
        const std::string& where = *arguments.secondName;
        // With a separator at the end, the report's name is looked up in that directory and a link
        // is refused. Without one the name is the original itself, and just then may a link be
        // followed.
        if (where.ends_with('/') || where.ends_with('\\')) {
            shownPath = where + originalName;
            originalPath = pathIn(where, originalName);
        } else {
            shownPath = where;
            originalPath = hostPathOf(where).value_or(where);
            followLink = true;
        }
    }
    OpenedOriginal opened = openOriginal(originalPath, followLink);
    // errno has to be read before another call can change it.
    if (opened.descriptor < 0 && errno == ELOOP) {
        say(failures, "\a" + quoted(shownName(shownPath)) + " is a link: a report's original is never read through one. Break.\n");
        return exitCode::cannotOpen;
    }
    if (opened.descriptor < 0) {
        if (form == CorrectionForm::asUpload && !given.directory.empty()) {
            say(failures, "\a" + quoted(shownName(originalName)) + " not found beside " + quoted(arguments.fileName) +
                              " nor in the current directory. Break.\n");
        } else {
            say(failures, "\a" + quoted(shownName(shownPath)) + " not found. Break.\n");
        }
        return exitCode::cannotOpen;
    }
    int original = opened.descriptor;
    // Closes the descriptor on each return from here on. It must live as long as the function,
    // because the callback below reads through the descriptor while correctionFiles runs.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{original};
    auto size = static_cast<std::uint64_t>(opened.status.st_size);
    // Compared just when the report gives a size. The original's size is put into the record
    // afterwards, so the plan can be made for a report that gave none.
    if (record->size && *record->size != size) {
        say(failures, "\aFilesize in error report differs from the original file!\nBreak.\n");
        return exitCode::sizeDiffers;
    }
    record->size = static_cast<std::uint32_t>(size);
    PartPlan plan = record->plan();
    // Rounded up: two full lines and one byte make 3 lines, so 2 is the last line number a report
    // may list and 3 is refused. The test looks at the last entry alone, which stands for the
    // greatest as long as the list rises.
    std::uint64_t lines = (size + bytesPerCodeLine - 1) / bytesPerCodeLine;
    if (size == 0 || plan.parts > mostParts || (!record->missing.empty() && record->missing.back() >= lines)) {
        say(failures, "\a\n" + quoted(arguments.fileName) + " lists lines the original does not have. Break.\n");
        return exitCode::badRecoveryFile;
    }
    // DOS timestamps carry no time zone and are in local time, so the file's time is turned into
    // local time before the two are compared.
    std::tm local{};
    ::localtime_r(&opened.status.st_mtime, &local);
    std::uint32_t timestamp = dosTimestampOf(local);
    if (namedByJob && (!record->size || record->timestamp == 0)) {
        say(failures, "\a\n" + quoted(arguments.fileName) + " gives no size or time of the original. Break.\n");
        return exitCode::badRecoveryFile;
    }
    // A report without a time has 0 there and is not held up. By hand, a difference does not end
    // the run and is warned about after the files are written.
    if (form == CorrectionForm::asUpload && record->timestamp != 0 && timestamp != record->timestamp) {
        say(failures, "\aTimestamp in error report differs from the original " + quoted(shownName(shownPath)) +
                          ": it has changed since the upload. Break.\n");
        return exitCode::timesDiffer;
    }

    // Stays empty when no templates are asked for and is passed on like that.
    Template templates;
    if (arguments.templates) {
        std::string templateName;
        std::optional<std::string> templatePath;
        if (form == CorrectionForm::asUpload) {
            // The template of this run: the one the batch names, or the station's.
            templateName = arguments.templateName.value_or("format.def");
            // The name is taken as it stands; the search beside report and original that
            // templateFor does is left out for an upload.
            templatePath = hostPathOf(templateName);
        } else {
            templatePath = templateFor(arguments, given, templateName);
        }
        std::optional<std::string> content = templatePath ? readWholeFile(*templatePath) : std::nullopt;
        if (!content) {
            sayCannotOpen(failures, templateName);
            return exitCode::cannotOpen;
        }
        templates = parseTemplate(*content);
    }

    // A LineSource can return just bytes, so a failed read is noted here and looked at after
    // correctionFiles is done. The set built with it is then dropped.
    bool readFailed = false;
    LineSource source = [&](std::uint32_t line) {
        // Starts as zeros, so where the original ends within its last line the rest is padded to a
        // full code line.
        std::string bytes(bytesPerCodeLine, '\0');
        // `line` is widened before it is multiplied, so the offset is not formed in 32 bits where
        // off_t is wider. pread takes the offset with each call, so lines may be asked for in any
        // order.
        ssize_t count = ::pread(original, bytes.data(), bytes.size(), static_cast<off_t>(line) * bytesPerCodeLine);
        if (count < 0) readFailed = true;
        return bytes;
    };
    CorrectionSet set =
        correctionFiles(*record, source, timestamp, templates, correctionLimitFor(arguments.linesPerPart));
    say(out, creatingBlock);
    if (readFailed) {
        say(failures, "\n\n\aRead error on " + quoted(shownName(shownPath)) + ". Break.\n");
        return exitCode::failed;
    }
    // Their names come from the report's header name, as a received file's do; a dot file's
    // have the harmless name.
    if (record->headerName.rfind('.') == 0) say(out, "\a\n" + nameNotice(receivedNameOf(".cor")) + "\n");
    // All names are tested before the first file is created, and one that is refused stops the
    // whole set.
    for (const auto& [name, content] : set.files) {
        if (faultOfName(name) == NameFault::none) continue;
        say(failures, "\a\n" + refusalNotice(name) + "\n" + quoted(arguments.fileName) +
                          ": no correction file is written. Break.\n");
        return exitCode::notReplaced;
    }
    std::string uploadName;
    try {
        std::string outDirectory = arguments.besideInput ? given.directory : std::string();
        // The files are all written and closed first and committed together at the end. An error
        // while writing any of them is thrown before the first commit, and none appears under its
        // name.
        std::vector<std::unique_ptr<PendingFile>> files;
        if (form == CorrectionForm::asUpload) {
            // The upload file is named after the report and goes to the current directory,
            // whatever the setting for output beside the input says.
            uploadName = uploadNameOf(arguments.fileName, deriveFileNames(baseNameOf(arguments.fileName)));
            files.push_back(std::make_unique<PendingFile>(pathIn("", uploadName)));
        }
        for (const auto& [name, content] : set.files) {
            // By hand each content gets a file of its own, so back() is the one just added. For an
            // upload, back() remains the single file pushed above, and the contents follow one
            // another in it.
            if (form == CorrectionForm::byHand) files.push_back(std::make_unique<PendingFile>(pathIn(outDirectory, name)));
            files.back()->write(withCrLf(content));
            if (form == CorrectionForm::byHand) files.back()->close();
        }
        if (form == CorrectionForm::asUpload) files.back()->close();
        for (const auto& file : files) file->commit();
    } catch (const FileError& error) {
        say(failures, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
    // front() and back() count on correctionFiles giving at least one file.
    say(out, "\nCompiled correction file " + quoted(set.files.front().first));
    if (set.files.size() > 1) say(out, " through " + quoted(set.files.back().first));
    say(out, ".\n");
    if (form == CorrectionForm::asUpload) say(out, "Combined output written to " + quoted(uploadName) + "\n");
    // Comes up by hand for any difference. For an upload with another time the run has ended
    // above, so here it can only mean that the report gave none: its 0 differs from the file's
    // time.
    if (timestamp != record->timestamp)
        say(out, "\aWarning: Timestamp in error report differs from the original file!\n");
    return exitCode::success;
}

}  // namespace

int makeCorrectionFiles(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    return makeCorrection(arguments, out, errors, CorrectionForm::byHand);
}

namespace {

void sayInvalidReport(const Printer& errors, const std::string& name) {
    say(errors, "\n\aCan't calculate CRC\nString '7PLUS error report:' not found in " + quoted(name) +
                 ".\nBreak.\n\aInvalid error report: " + quoted(name) + "\n");
}

// Joins the report `other` into the report `first`.
int joinTwo(const std::string& first, const std::string& other, const Printer& out, const Printer& failures) {
    // Reads and checks both reports in full before it writes, so a refusal leaves the first as it
    // was. The joined report replaces the first; the other is read and not changed.
    std::optional<std::string> firstPath = hostPathOf(first);
    std::optional<std::string> otherPath = hostPathOf(other);
    std::optional<std::string> firstText = firstPath ? readWholeFile(*firstPath) : std::nullopt;
    if (!firstText) {
        sayCannotOpen(failures, first);
        return exitCode::cannotOpen;
    }
    std::optional<std::string> otherText = otherPath ? readWholeFile(*otherPath) : std::nullopt;
    if (!otherText) {
        sayCannotOpen(failures, other);
        return exitCode::cannotOpen;
    }
    // The arrays let one loop put both reports through the same tests, the first one first. They
    // point at texts and names that outlive the loop.
    std::optional<DamageRecord> reports[2];
    const std::string* names[2] = {&first, &other};
    const std::string* texts[2] = {&*firstText, &*otherText};
    for (int which = 0; which < 2; ++which) {
        CheckSum sum = checkSumOf(*texts[which], "7PLUS error report:", reportEnd);
        if (sum.state == CheckSum::State::noStart) {
            sayInvalidReport(failures, *names[which]);
            return exitCode::badRecoveryFile;
        }
        if (sum.state == CheckSum::State::differs || sum.state == CheckSum::State::noEnd) {
            // A damaged report would put wrong lines into the joined one.
            say(failures, "\a\n" + quoted(*names[which]) + " is corrupted.\nNot joined. Break.\n");
            return exitCode::badRecoveryFile;
        }
        // A missing check sum is no hindrance to joining, just as it is none when a report is
        // answered.
        if (sum.state == CheckSum::State::missing) sayNoCrc(out, *names[which]);
        reports[which] = parseErrorReport(*texts[which]);
        if (!reports[which]) {
            sayInvalidReport(failures, *names[which]);
            return exitCode::badRecoveryFile;
        }
    }
    // The first report becomes the joined one; the second just gives what the first lacks.
    DamageRecord& a = *reports[0];
    const DamageRecord& b = *reports[1];
    // Sizes are compared when both reports give one. A report that leaves the size out can still
    // be joined on name and split.
    if (a.headerName != b.headerName || a.linesPerPart != b.linesPerPart || (a.size && b.size && *a.size != *b.size)) {
        say(failures, "\aThe two error reports do not refer to the same original file!\nBreak.\n");
        return exitCode::reportsDiffer;
    }
    // A time of 0 is none given and conflicts with nothing.
    if (a.timestamp != 0 && b.timestamp != 0 && a.timestamp != b.timestamp) {
        say(failures, "\aThe two error reports do not refer to the same original file!\n"
                 "The timestamps contained are different!\nBreak.\n");
        return exitCode::reportsDiffer;
    }
    // What the first report says wins, and the second fills what is empty. The checks above have
    // settled that size and time do not contradict each other where both are given.
    if (a.longName.empty()) a.longName = b.longName;
    if (!a.size) a.size = b.size;
    if (a.timestamp == 0) a.timestamp = b.timestamp;
    // One correction has to serve both reports: lists of 3, 7 and 7, 9 together ask for 3, 7 and
    // 9.
    a.missing = unionOf(a.missing, b.missing);
    try {
        // The path holds a value here, since the first text was read through it.
        writeTextFile(*firstPath, errorReportText(a, {}, a.timestamp != 0));
    } catch (const FileError& error) {
        say(failures, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
    say(out, quoted(other) + " has been joined to " + quoted(first) + ".\n");
    return exitCode::success;
}

// What a join that fails does to the joining of the numbered reports.
enum class FailedJoin {
    // Stops the joining, the run going on with what is joined (the 7plus programs' way).
    endsJoining,
    // Ends the run with the join's exit code.
    endsRun,
};

// Joins NAME.e01, NAME.e02, ... into the report NAME.xxx given, a missing number skipped
// until five in a row are missing. The first report missing ends the run.
int joinNumberedReports(const std::string& first, const Printer& out, const Printer& failures, FailedJoin failed) {
    std::string base = first.substr(0, first.rfind('.'));
    std::optional<std::string> firstPath = hostPathOf(first);
    bool firstChecked = false;
    unsigned gaps = 0;
    // The fifth missing number in a row ends the search, and a report found sets the count back.
    // After `.e01`, `.e06` is still reached with four missing between, but `.e07` is not if `.e06`
    // is missing too.
    for (unsigned number = 1; number <= 0xFF && gaps < mostGapsWhenJoining; ++number) {
        std::string other = base + ".e" + hex2(number, false);
        std::optional<std::string> otherPath = hostPathOf(other);
        if (!isRegularFile(otherPath)) {
            ++gaps;
            continue;
        }
        gaps = 0;
        // Asked just once a numbered report has turned up. With none there the function succeeds
        // without looking at the first report, and whoever reads that next reports its absence.
        if (!firstChecked && !isRegularFile(firstPath)) {
            sayCannotOpen(failures, first);
            return exitCode::cannotOpen;
        }
        firstChecked = true;
        // NAME.e01 given is the first report, not one to join into itself.
        if (otherPath == firstPath) continue;
        // Each turn rewrites the first report, so it grows step by step. If a later join fails,
        // what was joined before stays in it, and `failed` decides whether the caller learns of
        // the failure.
        if (int code = joinTwo(first, other, out, failures); code != exitCode::success)
            return failed == FailedJoin::endsRun ? code : exitCode::success;
    }
    return exitCode::success;
}

}  // namespace

// With a second name a failed join is the result of the run. In the numbered search it just ends
// the joining, and the run counts as a success.
int joinReports(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    if (arguments.secondName) return joinTwo(arguments.fileName, *arguments.secondName, out, errors);
    return joinNumberedReports(arguments.fileName, out, errors, FailedJoin::endsJoining);
}

// Looks at the start of the file alone, so a report further down in a longer text is not found by
// this.
bool isErrorReport(const std::string& hostPath) { return holdsErrorReport(startOfFile(hostPath)); }

// The join has to come first, because makeCorrection reads the report from disk again and so
// answers the lines of the numbered reports as well. A failed join ends the run, and no upload is
// made from a report joined in part.
int answerReportAsUpload(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    int joined = joinNumberedReports(arguments.fileName, out, errors, FailedJoin::endsRun);
    if (joined != exitCode::success) return joined;
    return makeCorrection(arguments, out, errors, CorrectionForm::asUpload);
}

// Passes false because the heading has not been printed yet on this way in.
int applyCorrections(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    return correctFromCorrectionFile(arguments, splitName(arguments.fileName), out, errors, false);
}

// Uses one file of 7plus parts, whatever its extension, on the metafile of the same stem. Which
// parts it fills is read from the headers inside, so the file may hold several.
int correctWithFile(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    GivenName given = splitName(arguments.fileName);
    std::optional<std::string> path = hostPathOf(arguments.fileName);
    if (!isRegularFile(path)) path = pathIn(given.directory, given.base);
    CorrectionRun run(arguments, out, errors, given.directory, lowerCased(given.stem));
    try {
        if (std::optional<int> code = run.open()) return *code;
        say(out, correctingBlock);
        // Tested here because takePartFile does not look at whether readLines could open the file.
        if (!exists(*path)) {
            sayCannotOpen(errors, arguments.fileName);
            return exitCode::cannotOpen;
        }
        if (run.takePartFile(given.base, *path) == CorrectionRun::Outcome::stop) return run.stopExitCode();
        say(out, "\n");
        // The file is listed as used, so the keep option deletes it even if lines are still
        // missing.
        return run.finish({*path}, exitCode::correctionIncomplete);
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
}

}  // namespace kwikup::sevenplus
