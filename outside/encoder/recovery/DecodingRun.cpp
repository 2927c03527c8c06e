/*
 * Decodes received parts into the finished file, or into a metafile with index and error report
 * when lines are missing. decodeParts first looks for a metafile of that name and, if there is
 * one, hands over to correctFromParts; otherwise it finds where the parts lie and calls
 * decodeFrom. There readParts feeds the files to one Decoder, which gathers what is known of all
 * parts, while the bytes go into a PendingFile. That file is committed either under its final name
 * or as the metafile, and in the second case a `.cor` already present is applied at once.
 */
#include "recovery/Recovery.h"

#include "decoding/Decoder.h"
#include "format/Sevenplus.h"
#include "recovery/ApplyingCorrections.h"
#include "recovery/RecoveryRun.h"
#include "station/StationFiles.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

// Decoding received parts: the file whole, or a partial output with its index and error
// report when lines are missing, corrected at once when a correction file is already here.
namespace kwikup::sevenplus {

namespace {

constexpr std::string_view decodingBlock = "\n-----------\nDecoding...\n-----------\n\n";

// Where the parts are: the file itself, or part files `stem.p01` ... beside it.
struct PartSources {
    // Empty as long as no file has been found; decodeParts tests this while it tries one name
    // after another.
    std::string firstHostPath;
    // The name shown for the first file.
    std::string firstName;
    // The further parts lie in files `stem.pNN` of their own.
    bool partFiles = false;
    // With sysop, parts below this one are not looked for.
    unsigned firstPart = 1;
};

void sayAllPartsNeeded(const Printer& errors) {
    say(errors,
        "\nYou must have all parts to be able to decode!\n              ===\nGet the missing files and try again.\n");
}

// Returns the exit code, so that callers can report and leave in one statement.
int sayBit8Stripped(const Printer& errors, const std::string& name) {
    say(errors, "\a\n" + quoted(name) +
                    ":\nBit 8 has been stripped! Can't decode.\n"
                    "Please check all settings of your terminal and tnc regarding 8 bit transfer.\n"
                    "You will have to re-read " +
                    quoted(name) + " from the mailbox\nafter having corrected the settings.\n");
    return exitCode::bit8Stripped;
}

// Feeds the first file and every part still missing into the decoder and the metafile; an
// exit code, once said why, when a part cannot be had or two good copies of a line differ.
std::optional<int> readParts(const RecoveryOptions& arguments, const GivenName& given, const PartSources& sources,
                             Decoder& decoder, PendingFile& metafile, const Printer& errors) {
    feedFile(sources.firstHostPath, decoder, metafile);
    // No known number of parts means that the first file gave no usable header. The stripped 8th
    // bit is asked first because it calls for different advice than a missing or damaged start
    // line.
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
        // The first file may hold several parts, so those it has already brought are not looked
        // for again.
        if (decoder.hasPart(part) || (arguments.sysop && part < sources.firstPart)) continue;
        if (!sources.partFiles) {
            // With sysop a part that is not there is passed over, and decoding goes on with what
            // has come.
            if (arguments.sysop) continue;
            // The part may well have come, through a channel that cleared the 8th bit.
            if (decoder.strippedHeaders() > 0) return sayBit8Stripped(errors, sources.firstName);
            char number[8];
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
        // The decoder counts over all files fed to it, so the earlier values are needed to tell
        // what this file added.
        std::uint64_t startLinesBefore = decoder.startLines();
        std::uint64_t strippedBefore = decoder.strippedHeaders();
        feedFile(path, decoder, metafile);
        if (decoder.hasPart(part)) continue;
        // A file that exists but lacks its part ends the run even with sysop, which excuses only
        // files that are not there.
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
    // Asked after all files, because the second copy of a line may come in a later one. Returning
    // here leaves the metafile uncommitted.
    if (std::optional<ConflictingCopies> conflict = decoder.conflict()) {
        say(errors, "\a\n" + quoted(sources.firstName) + ": two good copies of line " +
                     std::to_string(conflict->line) + " of part " + std::to_string(conflict->part) +
                     " differ. Break.\nA forged part may have come with the real one: nothing is decoded.\n");
        return exitCode::headerCorrupted;
    }
    return std::nullopt;
}

// The whole file put under its name in `outDirectory`.
int putDecodedFile(const RecoveryOptions& arguments, const GivenName& given, const Decoder& decoder,
                   PendingFile& metafile, const std::string& outDirectory, const Printer& out, const Printer& errors) {
    DecodingResult result = decoder.result();
    std::optional<OutputPlace> place =
        placeOfReceivedFile(decoder.damageRecord(), outDirectory, arguments.overwrite, out, errors);
    // Leaves before the commit, so the decoded bytes are not put under any name.
    if (!place) return exitCode::notReplaced;
    const std::string& target = place->hostPath;
    metafile.close();
    metafile.commitAs(target);
    // Without a timestamp from the parts, the file keeps the time it got when written.
    if (result.timestamp) setModificationTime(target, *result.timestamp);
    // The parts are deleted only after the output has its final name.
    if (arguments.keep && deleteObsoleteFiles(given.directory, given.stem, *decoder.parts())) say(out, obsoleteDeleted);
    say(out, "\nDecoding successful! " + quoted(shownName(place->name)) + ", " + std::to_string(result.size) +
                 " bytes.\n");
    return exitCode::success;
}

// The partial output kept as the metafile, with its index and the error report, and what
// the receiver does next unless the correction is already here and follows.
void keepPartialOutput(const RecoveryOptions& arguments, const GivenName& given, const Decoder& decoder,
                       PendingFile& metafile, const std::string& outDirectory, bool withCorrection,
                       const Printer& errors) {
    DamageRecord record = decoder.damageRecord();
    metafile.close();
    // Committed under the `.7mf` name it was created with, and before the index that describes it.
    metafile.commit();
    writeDamageFiles(outDirectory, given.stem, record);
    say(errors, "\nDecoding of " + quoted(shownName(record.outputName())) + " not successful.\n\n" +
                    plural(record.missing.size(), "line") + " corrupted, " + plural(decoder.rebuiltLines(), "line") +
                    " rebuilt.\n");
    // Whole-number division: an output of 6200 bytes warns from 11 missing lines on, and one under
    // 620 bytes from the first.
    const bool warned = !arguments.sysop && record.missing.size() > decoder.result().size / 620;
    if (warned) {
        say(errors, "\nWARNING:\n========\n"
                 "More than 10% of all lines are corrupted! Are you sure, your communications\n"
                 "programm is set correctly to handle 7PLUS files (character conversion ect..)?\n"
                 "Maybe you didn't get parts of the files because of link failures?\n"
                 "Of course, the cause may lie with the originating source...\n\n");
    }
    // With a correction at hand the run continues, so there is nothing to tell the receiver. The
    // warning already ends in a blank line, hence the extra line end only without it.
    if (!withCorrection) {
        say(errors, std::string(warned ? "" : "\n") + "The error report " +
                        quoted(shownName(outDirectory + given.stem + ".err")) +
                        " has been written. Send it back to the sender,\n"
                        "who answers it with a correction file (kwikup makes one of the report).\n"
                        "With " + quoted(shownName(given.directory + given.stem + ".cor")) +
                        " here, decode again: 7plus " + shownName(given.directory + given.stem) + "\n");
    }
}

int decodeFrom(const RecoveryOptions& arguments, const GivenName& given, const PartSources& sources,
               const Printer& out, const Printer& errors) {
    std::string outDirectory = arguments.besideInput ? given.directory : std::string();
    std::string corPath = pathIn(given.directory, given.stem + ".cor");
    // Looked up before decoding because it decides both the advice given on a partial output and
    // whether correcting follows.
    bool withCorrection = exists(corPath);
    say(out, decodingBlock);
    try {
        PendingFile metafile(pathIn(outDirectory, given.stem + ".7mf"));
        Decoder decoder;
        if (std::optional<int> code = readParts(arguments, given, sources, decoder, metafile, errors)) return *code;
        // Missing lines at the end would leave the file short. A correction run refuses a metafile
        // whose size differs from the one in its index, so the full size is set here.
        metafile.resize(decoder.result().size);
        if (decoder.result().complete)
            return putDecodedFile(arguments, given, decoder, metafile, outDirectory, out, errors);
        keepPartialOutput(arguments, given, decoder, metafile, outDirectory, withCorrection, errors);
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
    // Reached only with a partial output, since the whole file and every error have returned
    // above.
    if (!withCorrection) return exitCode::linesMissing;
    say(out, correctingBlock);
    // The extension `cor` makes the correction run look for continuations too. By now the decoding
    // run's own metafile object is gone, and the new run opens the committed file by its name.
    GivenName correction = given;
    correction.base = given.stem + ".cor";
    correction.extension = "cor";
    return correctFromCorrectionFile(arguments, correction, out, errors, true);
}

}  // namespace

// A file that cannot be opened counts as holding no parts.
bool holdsSevenplusParts(const std::string& hostPath) {
    InputFile in(hostPath);
    if (!in.isOpen()) return false;
    LineSplitter splitter;
    bool found = false;
    // Once true it stays true, whatever lines follow in the same chunk.
    auto onLine = [&](std::string_view line) { found = found || isHeaderLine(line); };
    readInChunks(in, [&](std::string_view chunk) {
        splitter.take(chunk, onLine);
        // Returning false ends the reading, so a large file is read only up to the chunk with its
        // first header.
        return !found;
    });
    splitter.finish(onLine);
    return found;
}

int decodeParts(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    GivenName given = splitName(arguments.fileName);
    std::string outDirectory = arguments.besideInput ? given.directory : std::string();
    // A partial output of the name is completed from what has come since, not decoded again.
    if (exists(pathIn(outDirectory, given.stem + ".7mf"))) return correctFromParts(arguments, given, out, errors);
    PartSources sources;
    std::optional<std::string> named = hostPathOf(arguments.fileName);
    // Falls back on the last component of the name in the directory given when the name as typed
    // is no regular file.
    if (!isRegularFile(named)) named = pathIn(given.directory, given.base);
    // The extension must be `p` and two hexadecimal digits: `p0a` is a part file, `p1` and `pgz`
    // are not.
    bool isPartFile = given.extension.size() == 3 && given.extension[0] == 'p' &&
                      std::isxdigit(static_cast<unsigned char>(given.extension[1])) &&
                      std::isxdigit(static_cast<unsigned char>(given.extension[2]));
    // A bare name that holds no parts is the file they decode to, not one of them.
    if (exists(*named) && (!given.extension.empty() || holdsSevenplusParts(*named))) {
        // Any other extension means a single file, which is then expected to hold all parts
        // itself.
        sources = {*named, given.base, isPartFile, 1};
        // The digits are hexadecimal, so `p10` is part 16. They were checked above, so the
        // conversion cannot fail.
        if (isPartFile) sources.firstPart = static_cast<unsigned>(std::stoul(given.extension.substr(1), nullptr, 16));
    } else if (given.extension.empty()) {
        // Without sysop only part 1 may start the search. With sysop the first part file found
        // from 1 to 255 does, and its number becomes `firstPart`.
        unsigned lastTried = arguments.sysop ? 0xFF : 1;
        for (unsigned part = 1; part <= lastTried && sources.firstHostPath.empty(); ++part) {
            std::string path = pathIn(given.directory, partFileName(given.stem, part));
            if (exists(path)) sources = {path, partFileName(given.stem, part), true, part};
        }
        std::string single = pathIn(given.directory, given.stem + ".7pl");
        // Tried only after the part files, so `stem.p01` wins when both are there.
        if (sources.firstHostPath.empty() && exists(single)) sources = {single, given.stem + ".7pl", false, 1};
        if (sources.firstHostPath.empty()) {
            say(errors, "\a\n'" + arguments.fileName + ".7pl or " + arguments.fileName + ".p01': Can't open. Break.\n");
            return exitCode::cannotOpen;
        }
    } else {
        // A name with an extension stands for that one file, and no other names are tried when it
        // does not exist.
        sayCannotOpen(errors, arguments.fileName);
        return exitCode::cannotOpen;
    }
    return decodeFrom(arguments, given, sources, out, errors);
}

}  // namespace kwikup::sevenplus
