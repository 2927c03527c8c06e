#pragma once

#include "RunOutcome.h"
#include "decoding/Decoder.h"
#include "station/StationFiles.h"

#include <optional>
#include <string>
#include <string_view>

// What the runs that put a received file back together share: the name given taken apart,
// the files they read, write and delete, and the messages more than one of them gives.
namespace kwikup::sevenplus {

inline constexpr std::string_view correctingBlock = "\n-------------\nCorrecting...\n-------------\n\n";
inline constexpr std::string_view obsoleteDeleted = "\nObsolete files deleted!\n\n";
// The search for numbered files (.c01, .e01, ...) that -k deletes stops after this many gaps.
inline constexpr unsigned mostGapsWhenDeleting = 10;

std::string hex2(unsigned value, bool upper);
std::string quoted(std::string_view name);
std::string plural(std::size_t count, std::string_view word);

// A name as the operator gave it, taken apart.
struct GivenName {
    // The DOS directory with its last separator, or a drive; empty for the current directory.
    std::string directory;
    std::string base;
    std::string stem;
    // Lower case, without its dot.
    std::string extension;
};

GivenName splitName(const std::string& name);

// The received part `part` of the name: `stem.p01`, ...
std::string partFileName(const std::string& stem, unsigned part);

bool exists(const std::string& hostPath);

// Reads a file line by line; false when it cannot be opened.
template <typename OnLine>
bool readLines(const std::string& hostPath, OnLine&& onLine) {
    if (!exists(hostPath)) return false;
    InputFile in(hostPath);
    if (!in.isOpen()) return false;
    LineSplitter splitter;
    bool read = readInChunks(in, [&](std::string_view chunk) {
        splitter.take(chunk, onLine);
        return true;
    });
    if (!read) throw FileError("Read error on '" + hostPath + "'.");
    splitter.finish(onLine);
    return true;
}

// Hands the lines of a file to the decoder and writes what they give into `output`.
void feedFile(const std::string& hostPath, Decoder& decoder, PendingFile& output);

// A received file's name after the received-name rules, and its host path.
struct OutputPlace {
    std::string name;
    std::string hostPath;
};

// Where the file that `record` describes is written in `outDirectory`; nothing, once said
// why, when the rules refuse its name or a file of that name exists and is not to be replaced.
std::optional<OutputPlace> placeOfReceivedFile(const DamageRecord& record, const std::string& outDirectory,
                                               bool overwrite, const Printer& out, const Printer& errors);

// Deletes the numbered files stem.X01, stem.X02, ... that exist, until too many are missing
// in a row; gives whether one was deleted.
bool deleteNumbered(const std::string& directory, const std::string& stem, char letter, unsigned last = 0xFF,
                    unsigned mostGaps = mostGapsWhenDeleting);
bool deleteIfThere(const std::string& hostPath);
// What -k deletes once the file is whole: the received parts, the reports and the
// correction files of the name.
bool deleteObsoleteFiles(const std::string& directory, const std::string& stem, unsigned parts);

// The index and the error report of a partial output.
void writeDamageFiles(const std::string& outDirectory, const std::string& stem, const DamageRecord& record);

void sayCannotOpen(const Printer& errors, const std::string& name);
void sayNoCrc(const Printer& out, const std::string& name);
void sayCannotCalculate(const Printer& errors, std::string_view missing, const std::string& name);

// What a join that fails does to the joining of the numbered reports.
enum class FailedJoin {
    // Stops the joining, the run going on with what is joined (the 7plus programs' way).
    endsJoining,
    // Ends the run with the join's exit code.
    endsRun,
};

// Joins NAME.e01, NAME.e02, ... into the report NAME.xxx given, a missing number skipped
// until five in a row are missing. The first report missing ends the run.
int joinNumberedReports(const std::string& first, const Printer& out, const Printer& failures, FailedJoin failed);

}  // namespace kwikup::sevenplus
