#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kwikup {

// The eight lines of the definition file, slots 1 to 8.
struct DefinitionLines {
    std::array<std::string, 8> lines;

    std::string& slot(int number) { return lines.at(static_cast<std::size_t>(number - 1)); }
    const std::string& slot(int number) const { return lines.at(static_cast<std::size_t>(number - 1)); }
};

using EncodeBatch = std::array<std::string, 22>;
using CleanupBatch = std::array<std::string, 3>;

// What the failure trap keeps for the life of the program.
struct FailureTrapState {
    bool trapArmed = false;
    bool trapRunning = false;
    // The failure being handled, 0 when there is none; the endings show the closing
    // prompt only when it is not 0.
    std::uint16_t pendingFailure = 0;
};

// An error report that the job answers with its correction, checked against the record of
// the station's uploads.
struct AnsweredReport {
    // The upload's 8.3 name (TOOL.ZIP) and the host path its original was read from, which
    // the correction reads again.
    std::string file;
    std::string originalPath;
    // The upload's size, time and lines per part as the record has them.
    std::string size;
    std::string time;
    std::string lines;
    // The lines asked for: how many, and the parts (`2,4`); in words, "12 lines of parts 2 and 4".
    std::string missing;
    std::string parts;
    std::string summary;
};

// The one record of a run.
struct RunState {
    DefinitionLines definitionLines;
    std::string fileName;
    std::string description;
    std::string baseName;
    std::string uploadName;
    // The bytes of one part, the encoder's -sb: 6000 unless the command line sets another.
    int partSize = 6000;
    // The descriptor of the station directory's lock, which the job's programs hold as well,
    // so that no second run starts while they work; -1 when no lock was taken.
    int stationLock = -1;
    // The encoder's -r list of the parts to send again; empty for the whole file.
    std::string chosenParts;
    // Set when the file to send is an error report this station answers.
    std::optional<AnsweredReport> answeredReport;
    EncodeBatch encodeBatch;
    CleanupBatch cleanupBatch;
    FailureTrapState trap;

    // The mailbox send command: slot 2 of the definition lines itself, not a copy.
    std::string& destination() { return definitionLines.slot(2); }
    const std::string& destination() const { return definitionLines.slot(2); }
};

}  // namespace kwikup
