/*
 * Fills the gaps of a partial output, the metafile `.7mf` with its index `.7ix`, from correction
 * files and re-sent parts. Each entry point works through one CorrectionRun, and open() must
 * succeed before the run takes or finishes anything. Code lines pass from the correction and part
 * readers into fill(), which writes a missing line into a new copy of the metafile and compares
 * one already held. The table `missing` and the count `left` are shared by all steps, and finish()
 * goes by `left` to choose between the whole file and a renewed metafile. A source that must end
 * the run gives Outcome::stop, and the entry point then returns without finish().
 */
#include "recovery/ApplyingCorrections.h"

#include "decoding/Decoder.h"
#include "format/Sevenplus.h"
#include "recovery/Reports.h"
#include "station/StationFiles.h"
#include "platform/LetterCase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kwikup::sevenplus {

namespace {

// A header, long-name or stop line, mended when one changed byte spoilt it.
template <typename Parse>
auto readFramingLine(std::string_view line, Parse parse) -> decltype(parse(line)) {
    // The line is tried as it came, and the search for a repair runs only when that fails.
    auto fields = parse(line);
    if (fields) return fields;
    // The search accepts a candidate by its checks alone, so the mended text is parsed again and
    // may still be refused as a line of this kind.
    std::optional<std::string> repaired = repairedLine(line, false, hasGoodChecks);
    // Without a repair the result is an empty value of the parser's own type, so callers test it
    // the same way in both cases.
    return repaired ? parse(*repaired) : decltype(parse(line)){};
}

// A correction run: the metafile copied into a new file, filled in from correction files and
// re-sent parts, and put in place (or under the output name) at the end, so that a run that
// is refused leaves the old metafile and index as they were.
class CorrectionRun {
public:
    // `this->directory` is the member, already filled because it is declared before
    // `outDirectory`; the parameter of the same name has been moved from by then. Changing the
    // order of the fields would break this. The arguments and both printers are held by reference
    // and must outlive the run.
    CorrectionRun(const RecoveryOptions& arguments, const Printer& out, const Printer& errors, std::string directory,
                  std::string stem)
        : arguments(arguments),
          out(out),
          errors(errors),
          directory(std::move(directory)),
          outDirectory(arguments.besideInput ? this->directory : std::string()),
          stem(std::move(stem)) {}

    // Reads the index and the metafile; an exit code when that fails.
    std::optional<int> open();

    std::size_t linesLeft() const { return left; }
    const DamageRecord& damage() const { return record; }
    std::vector<unsigned> partsWithGaps() const;

    // `used` lets the caller list the file among those that may be deleted later, `skipped` goes
    // on without it, and `stop` ends the run with stopExitCode().
    enum class Outcome { used, skipped, stop };

    // A correction file `name` (as shown) at `hostPath`.
    Outcome takeCorrectionFile(const std::string& name, const std::string& hostPath);

    // A file of 7plus parts `name` (as shown) at `hostPath`: its code lines fill the gaps of
    // the parts its headers name.
    // A re-sent part 1 brings the long name back, once its stop line shows it to be of the
    // same file: a part of another file with the same 8.3 name, size and split renames nothing.
    // `forNameOnly` takes nothing else from it and says nothing.
    Outcome takePartFile(const std::string& name, const std::string& hostPath, bool forNameOnly = false);

    // Has a meaning after Outcome::stop; the step that stopped the run has set it before
    // returning.
    int stopExitCode() const { return stopCode; }

    // Ends the run: the file put under its name when whole, else metafile, index and report
    // written anew; `incompleteCode` is the exit code then.
    int finish(const std::vector<std::string>& usedFiles, int incompleteCode, bool quietWhenIncomplete = false);

private:
    // Copies the metafile into the new one, where a line that comes again is compared with
    // the one held.
    void copyMetafile();

    bool belongs(std::string_view headerName, std::uint32_t size, unsigned linesPerPart) const;
    void sayNotTheSameFile(const std::string& name);
    bool timesDiffer(std::uint32_t timestamp, const std::string& name);
    void sayProgress(const std::string& name);

    // A code line of `part`; with `label`, the line number the correction file gives it,
    // which the line itself must carry.
    void fill(unsigned part, std::string_view text, std::optional<unsigned> label);

    // Whether a line of `name` disagreed with the one held, from the metafile or an earlier
    // correction: a forged or foreign file, whose other lines are not to be trusted either.
    bool contradicted(const std::string& name);

    // Puts the filled-in metafile in place with an index and a report of what is still missing.
    void keepMetafile();

    const RecoveryOptions& arguments;
    const Printer& out;
    const Printer& errors;
    std::string directory;
    // Empty unless the output goes beside the input. The metafile, index, report and finished file
    // go here, while obsolete parts are deleted in `directory`.
    std::string outDirectory;
    std::string stem;
    std::string indexPath;
    std::string metaPath;
    DamageRecord record;
    PartPlan plan;
    // Per absolute line: not held yet. A held line is in the new metafile, a bit a line.
    std::vector<bool> missing;
    // The first disagreement found; later ones do not replace it, and once set it ends the run.
    std::optional<ConflictingCopies> conflict;
    // Equals the number of set entries in `missing`. Both must change together, since finish()
    // takes 0 to mean that the file is whole.
    std::size_t left = 0;
    // Created by open() once the index has been accepted; the other methods use it without a
    // check.
    std::unique_ptr<PendingFile> meta;
    int stopCode = exitCode::failed;
};

std::optional<int> CorrectionRun::open() {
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
    // Lines are found by their offset, so an index is accepted only with a metafile of exactly the
    // size it records.
    if (!parsed || static_cast<std::uint64_t>(metaStatus->st_size) != *parsed->size) {
        say(errors, "\aNo index info found.\n\aInvalid index info.\n");
        return exitCode::badRecoveryFile;
    }
    record = std::move(*parsed);
    plan = record.plan();
    // Rounded up, so that a short last line has an entry too: a size of two full lines and one
    // byte gives 3 entries.
    missing.assign(static_cast<std::size_t>((plan.size + bytesPerCodeLine - 1) / bytesPerCodeLine), false);
    // Numbers past the end are passed over and repeated ones count once: a list of 3, 3 raises
    // `left` by 1. Counted twice, the line could be filled only once and `left` would never come
    // down to 0.
    for (std::uint32_t line : record.missing) {
        if (line < missing.size() && !missing[line]) {
            missing[line] = true;
            ++left;
        }
    }
    // Begun only now, so an index refused above returns before there is a new file.
    meta = std::make_unique<PendingFile>(metaPath);
    copyMetafile();
    return std::nullopt;
}

// The numbers come in rising order, each once, as the inner loop ends at a part's first gap.
// correctFromParts relies on the order when it looks at the front for part 1.
std::vector<unsigned> CorrectionRun::partsWithGaps() const {
    std::vector<unsigned> parts;
    for (unsigned part = 1; part <= plan.parts; ++part) {
        // The part's first line counted from the start of the whole file, as `missing` is indexed.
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

CorrectionRun::Outcome CorrectionRun::takeCorrectionFile(const std::string& name, const std::string& hostPath) {
    std::optional<std::string> text = readWholeFile(hostPath);
    // A file that cannot be read is passed over without a message, and the run goes on with the
    // next.
    if (!text) return Outcome::skipped;
    CheckSum sum = checkSumOf(*text, correctionStart, correctionEnd);
    // A wrong checksum, or a missing start or end mark, costs only this file. An absent checksum
    // ends the whole run unless force is set.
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
        sayNoCrc(arguments.force ? out : errors, name);
        if (!arguments.force) {
            say(errors, "\n\aIf you want to use this cor-file anyway, run 7PLUS again\n"
                     "with the '-F' option (force usage). Bear in mind, that this can\n"
                     "cause irreparable damage to the metafile! Use at own risk.\n");
            stopCode = exitCode::badRecoveryFile;
            return Outcome::stop;
        }
        // With force the absent checksum has been reported, and the file is then treated like one
        // whose sum is good.
        break;
    }
    std::optional<CorrectionHeader> header = parseCorrectionHeader(*text);
    // A header that cannot be parsed gets the same message as one of another file.
    if (!header || !belongs(header->headerName, header->size, header->linesPerPart)) {
        sayNotTheSameFile(name);
        return Outcome::skipped;
    }
    if (timesDiffer(header->timestamp, name)) return Outcome::stop;
    forEachCorrectionLine(*text, [&](const CorrectionLine& entry) { fill(entry.part, entry.text, entry.line); });
    // Asked once all lines have gone through fill(). Some may already stand in the new metafile,
    // but a stop keeps finish() from being called, so they do not reach the old one.
    if (contradicted(name)) return Outcome::stop;
    sayProgress(name);
    return Outcome::used;
}

CorrectionRun::Outcome CorrectionRun::takePartFile(const std::string& name, const std::string& hostPath,
                                                   bool forNameOnly) {
    // 0 means outside any accepted part. Code lines are dropped while it is 0, so nothing is
    // filled in before a header has been recognised or after a stop line.
    unsigned part = 0;
    bool refused = false;
    bool stopped = false;
    bool afterHeader = false;
    std::optional<std::string> longName;
    readLines(hostPath, [&](std::string_view line) {
        // Once stopped, the lines still to come from this file are ignored.
        if (stopped) return;
        // The flag holds for one line only, the one right after the header. A line starting with
        // '/' further down is therefore an ordinary code line.
        bool first = std::exchange(afterHeader, false);
        if (isHeaderLine(line)) {
            // Cleared before the header is parsed: if it proves unreadable or foreign, the lines
            // below it must not fill the part that came before.
            part = 0;
            longName.reset();
            std::optional<HeaderFields> header = readFramingLine(line, parseHeaderLine);
            if (!header) return;
            if (!belongs(header->headerName, header->size, header->linesPerPart)) {
                // A file with several foreign headers is reported once.
                if (!refused && !forNameOnly) sayNotTheSameFile(name);
                refused = true;
                return;
            }
            part = header->part;
            // A long name is expected only after a part 1 whose header carries the marker for it.
            afterHeader = part == 1 && header->marker == longNameMarker;
        } else if (isStopLine(line)) {
            std::optional<StopInfo> stop = readFramingLine(line, parseStopLine);
            // The timestamp is compared at the stop line, after the part's code lines have been
            // filled in. A difference still ends the run before those lines are put in place.
            if (part != 0 && stop && stop->timestamp && !forNameOnly && timesDiffer(*stop->timestamp, name))
                stopped = true;
            // Stricter than timesDiffer(): the timestamps must be equal, and force does not change
            // that. A long name that is just the header name in lower case adds nothing and is
            // stored as empty, as with "photo.txt" for "PHOTO.TXT".
            if (!stopped && longName && stop && stop->timestamp && *stop->timestamp == record.timestamp)
                record.longName = *longName == lowerCased(record.headerName) ? std::string() : *longName;
            part = 0;
            longName.reset();
        } else if (first && line.starts_with('/') && (longName = readFramingLine(line, parseLongNameLine))) {
            // Reached only when the long name could be read. A line with '/' that does not parse
            // goes on to the next branch and is tried as a code line.
            return;
        } else if (part != 0 && !forNameOnly) {
            fill(part, line, std::nullopt);
        }
    });
    if (forNameOnly) return Outcome::skipped;
    if (stopped || contradicted(name)) return Outcome::stop;
    sayProgress(name);
    return Outcome::used;
}

int CorrectionRun::finish(const std::vector<std::string>& usedFiles, int incompleteCode, bool quietWhenIncomplete) {
    std::string name = record.outputName();
    // A refused place keeps the filled-in metafile with an index that lists no gaps. A later run
    // then finds `left` at 0 from the start and comes straight back here.
    if (left == 0) {
        std::optional<OutputPlace> place = placeOfReceivedFile(record, outDirectory, arguments.overwrite, out, errors);
        if (!place) {
            keepMetafile();
            return exitCode::notReplaced;
        }
        name = place->name;
        const std::string& target = place->hostPath;
        meta->close();
        meta->commitAs(target);
        // Set after the commit, because the file stands under this name only from then on.
        setModificationTime(target, record.timestamp);
        // Metafile and index go only after the output has its name; an error thrown by the commit
        // leaves both for another run.
        deleteIfThere(metaPath);
        deleteIfThere(indexPath);
        if (arguments.keep && deleteObsoleteFiles(directory, stem, plan.parts))
            say(out, "\nObsolete files deleted!\nObsolete files deleted!\n\n");
        say(out, "\nCorrection successful! " + quoted(shownName(name)) + ", " + std::to_string(plan.size) +
                     " bytes.\n");
        return exitCode::success;
    }
    if (arguments.keep) {
        bool deleted = false;
        // The deletion stands left of `||`, so every file is tried even after one has been
        // deleted.
        for (const std::string& used : usedFiles) deleted = deleteIfThere(used) || deleted;
        if (deleted) say(out, obsoleteDeleted);
    }
    keepMetafile();
    if (!quietWhenIncomplete) {
        say(errors, "\nCorrection of " + quoted(shownName(name)) + " not successful.\n\n" +
                        plural(left, "corrupted line") + " left.\n");
    }
    return incompleteCode;
}

void CorrectionRun::copyMetafile() {
    InputFile in(metaPath);
    std::uint64_t offset = 0;
    // The bytes are counted as they are copied. A file that does not open, a failed read or a
    // length other than the planned one throws, and the entry point reports it.
    bool read = in.isOpen() && readInChunks(in, [&](std::string_view chunk) {
        meta->writeAt(chunk, offset);
        offset += chunk.size();
        return true;
    });
    if (!read || offset != plan.size) throw FileError("Read error on '" + metaPath + "'.");
}

// Name, size and split must all agree. The timestamp is left to timesDiffer(), because force may
// overrule that one but not these.
bool CorrectionRun::belongs(std::string_view headerName, std::uint32_t size, unsigned linesPerPart) const {
    return sameWithoutCase(headerName, record.headerName) && size == plan.size &&
           linesPerPart == record.linesPerPart;
}

void CorrectionRun::sayNotTheSameFile(const std::string& name) {
    say(errors, "\a\nCorrection file " + quoted(name) + " and metafile " + quoted(stem + ".7mf") +
                 " do not refer\nto the same original file!\n");
}

bool CorrectionRun::timesDiffer(std::uint32_t timestamp, const std::string& name) {
    // A timestamp of 0 on either side is not compared. With force a difference passes without a
    // message.
    if (timestamp == 0 || record.timestamp == 0 || timestamp == record.timestamp || arguments.force) return false;
    say(errors, "\aWARNING! The timestamps in the metafile and the correction file\n" + quoted(name) +
                 " differ!\nIf you still want to go ahead with the correction, call 7PLUS again\n"
                 "with the addition of the '-f' option (force usage).\n"
                 "Bear in mind, that this can cause irreparable damage to the metafile!\nUse at own risk.\n");
    stopCode = exitCode::timesDiffer;
    return true;
}

void CorrectionRun::fill(unsigned part, std::string_view text, std::optional<unsigned> label) {
    // The plan gives offsets only for parts 1 to `plan.parts`, so other numbers are dropped before
    // they are used.
    if (part == 0 || part > plan.parts) return;
    std::optional<CodeLine> code = decodeCodeLine(text);
    if (!code) {
        // The check handed to the repair is the decoding itself, so a mended line is one that
        // decodes, and the second decoding below has a value.
        std::optional<std::string> repaired =
            repairedLine(text, true, [](std::string_view line) { return decodeCodeLine(line).has_value(); });
        if (!repaired) return;
        code = decodeCodeLine(*repaired);
    }
    // A line number beyond the part would land in the next one: a part of 10 lines holds numbers 0
    // to 9, and 10 is dropped.
    if ((label && code->lineNumber != *label) || code->lineNumber >= plan.linesInPart(part)) return;
    std::uint64_t absolute = plan.offsetOfPart(part) / bytesPerCodeLine + code->lineNumber;
    std::uint64_t offset = absolute * bytesPerCodeLine;
    // The last line may hold fewer bytes of the file: with 5 left, only 5 are written or compared.
    // A full line there would make the metafile longer than the size open() demands.
    std::size_t length = plan.size - offset < bytesPerCodeLine ? static_cast<std::size_t>(plan.size - offset)
                                                               : bytesPerCodeLine;
    std::string_view bytes(code->bytes.data(), length);
    // A held line is never overwritten, only compared, whether it came with the metafile or was
    // filled in during this run.
    if (!missing[static_cast<std::size_t>(absolute)]) {
        if (!conflict && !meta->holdsAt(bytes, offset)) conflict = ConflictingCopies{part, code->lineNumber};
        return;
    }
    meta->writeAt(bytes, offset);
    // Cleared in the same step as the count, so a second copy of the line is compared and not
    // counted again.
    missing[static_cast<std::size_t>(absolute)] = false;
    --left;
}

bool CorrectionRun::contradicted(const std::string& name) {
    // Force is not asked here: it overrules timestamps and absent checksums, but not a
    // contradiction.
    if (!conflict) return false;
    say(errors, "\a\n" + quoted(shownName(name)) + ": line " + std::to_string(conflict->line) + " of part " +
                    std::to_string(conflict->part) +
                    " differs from the line already held. Break.\n"
                    "A forged or foreign correction may have come: nothing is written.\n");
    stopCode = exitCode::headerCorrupted;
    return true;
}

void CorrectionRun::keepMetafile() {
    // The metafile goes first. If the index could then not be written, the old one would only name
    // lines that are already filled; in the other order it could claim lines the old metafile
    // lacks.
    meta->close();
    meta->commitAs(metaPath);
    DamageRecord remaining = record;
    // The list is rebuilt from the table in rising order, in a copy, since `record` still has the
    // gaps as they were at the start.
    remaining.missing.clear();
    for (std::size_t line = 0; line < missing.size(); ++line) {
        if (missing[line]) remaining.missing.push_back(static_cast<std::uint32_t>(line));
    }
    writeBinaryFile(indexPath, indexBytes(remaining));
    // Without gaps no report is written; this happens when the file was whole but could not be put
    // under its name.
    if (!remaining.missing.empty()) writeTextFile(pathIn(outDirectory, stem + ".err"), errorReportText(remaining));
}
void CorrectionRun::sayProgress(const std::string& name) {
    // The carriage return lets the next message overwrite this one, and the spaces cover the rest
    // of a longer number. Callers print a line end when they have finished.
    say(out, "Processing " + quoted(name) + ". Missing lines left: " + std::to_string(left) + "      \r");
}

std::optional<int> takeCorrectionFiles(CorrectionRun& run, const std::string& directory, const std::string& shownFirst,
                                       const std::string& firstPath, const std::string& stem, bool withContinuations,
                                       std::vector<std::string>& used) {
    // Only files that were used are listed for deletion; a skipped one stays on disk, and the loop
    // below goes on to the next number.
    auto take = [&](const std::string& name, const std::string& path) -> std::optional<int> {
        CorrectionRun::Outcome outcome = run.takeCorrectionFile(name, path);
        if (outcome == CorrectionRun::Outcome::stop) return run.stopExitCode();
        if (outcome == CorrectionRun::Outcome::used) used.push_back(path);
        return std::nullopt;
    };
    if (std::optional<int> code = take(shownFirst, firstPath)) return code;
    if (!withContinuations) return std::nullopt;
    // Ends at the first number without a file, even if higher ones exist: with `.c01` and `.c03`
    // there, only `.c01` is read. It also ends as soon as no line is missing.
    for (unsigned number = 1; number <= 0xFF && run.linesLeft() > 0; ++number) {
        std::string name = stem + ".c" + hex2(number, false);
        std::string path = pathIn(directory, name);
        if (!exists(path)) break;
        if (std::optional<int> code = take(name, path)) return code;
    }
    return std::nullopt;
}

}  // namespace

int correctFromCorrectionFile(const RecoveryOptions& arguments, const GivenName& given, const Printer& out,
                              const Printer& errors, bool blockAlreadyShown) {
    // Metafile, index and continuations are looked for under the stem in lower case, while the
    // correction file itself is opened under the name given.
    std::string stem = lowerCased(given.stem);
    CorrectionRun run(arguments, out, errors, given.directory, stem);
    try {
        if (std::optional<int> code = run.open()) return *code;
        if (!blockAlreadyShown) say(out, correctingBlock);
        std::vector<std::string> used;
        std::string path = pathIn(given.directory, given.base);
        // Any other extension takes the named file alone, without looking for continuations.
        if (std::optional<int> code = takeCorrectionFiles(run, given.directory, given.base, path, stem,
                                                          given.extension == "cor", used))
            return *code;
        say(out, "\n");
        return run.finish(used, exitCode::correctionIncomplete);
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
}

int correctFromParts(const RecoveryOptions& arguments, const GivenName& given, const Printer& out,
                     const Printer& errors) {
    CorrectionRun run(arguments, out, errors, given.directory, given.stem);
    try {
        if (std::optional<int> code = run.open()) return *code;
        say(out, correctingBlock);
        std::string corPath = pathIn(given.directory, given.stem + ".cor");
        bool withCorrection = exists(corPath);
        std::vector<std::string> used;
        bool anyFound = false;
        // Listed once, before anything is filled. A part file is read only if its part had a gap
        // at that moment.
        std::vector<unsigned> gaps = run.partsWithGaps();
        // A part 1 that came again names the file when the long-name line of the first was
        // damaged, though none of its code lines is missing.
        std::string firstPath = pathIn(given.directory, partFileName(given.stem, 1));
        // If part 1 has gaps the loop below reads it in full and picks up the long name on the
        // way, so it is not read here first.
        if (run.damage().longName.empty() && (gaps.empty() || gaps.front() != 1) && exists(firstPath))
            run.takePartFile(given.directory + partFileName(given.stem, 1), firstPath, true);
        for (unsigned part : gaps) {
            std::string name = partFileName(given.stem, part);
            std::string path = pathIn(given.directory, name);
            // An absent part file is no error, since a correction file may still bring its lines.
            if (!exists(path)) continue;
            anyFound = true;
            if (run.takePartFile(given.directory + name, path) == CorrectionRun::Outcome::stop)
                return run.stopExitCode();
            used.push_back(path);
        }
        if (run.linesLeft() > 0 && withCorrection) {
            if (std::optional<int> code = takeCorrectionFiles(run, given.directory, given.stem + ".cor", corPath,
                                                              given.stem, true, used))
                return *code;
            say(out, "\n");
            // The correction files had their say: what is still missing is a correction that
            // stayed incomplete.
            return run.finish(used, exitCode::correctionIncomplete);
        }
        // Finishing follows even when no file was found: the metafile, index and report are then
        // written anew with the same gaps.
        if (!anyFound && run.linesLeft() > 0) say(errors, "None of the required files have been found.\n");
        say(out, "\n");
        return run.finish(used, exitCode::linesMissing);
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
}

int applyCorrections(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    return correctFromCorrectionFile(arguments, splitName(arguments.fileName), out, errors, false);
}

int correctWithFile(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    GivenName given = splitName(arguments.fileName);
    std::optional<std::string> path = hostPathOf(arguments.fileName);
    // The name is taken as given if it leads to a regular file, otherwise as its last component in
    // the directory given.
    if (!isRegularFile(path)) path = pathIn(given.directory, given.base);
    CorrectionRun run(arguments, out, errors, given.directory, lowerCased(given.stem));
    try {
        if (std::optional<int> code = run.open()) return *code;
        say(out, correctingBlock);
        if (!exists(*path)) {
            sayCannotOpen(errors, arguments.fileName);
            return exitCode::cannotOpen;
        }
        // The file is read as re-sent parts whatever its extension, so it needs headers and is not
        // checked as a correction file.
        if (run.takePartFile(given.base, *path) == CorrectionRun::Outcome::stop) return run.stopExitCode();
        say(out, "\n");
        return run.finish({*path}, exitCode::correctionIncomplete);
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
}

}  // namespace kwikup::sevenplus
