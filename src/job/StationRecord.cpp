/*
 * Ties a job to the station's record of uploads, in both directions. After a job, recordJob writes
 * down what was sent, with its path, size, time and lines per part; when a later file turns out to
 * be an error report, refusalOfReport looks for the upload it speaks of and checks that the
 * original on disk still matches. examineFileToSend keeps the accepted report in the RunState,
 * from which the environment of the job, its closing text and the record entry are then made, so
 * it must run before them.
 */
#include "job/StationRecord.h"

#include "job/JobQuestions.h"
#include "platform/files/DosPath.h"
#include "platform/processes/BundledPrograms.h"
#include "record/RecordFile.h"
#include "record/ReportCheck.h"

#include "encoding/Encoding.h"
#include "format/FileNames.h"
#include "recovery/Reports.h"
#include "station/StationFiles.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace kwikup {

namespace {

// The time is broken down in the local zone. Recording an upload and checking its original both go
// through here and must keep doing so, or unchanged files would no longer match.
std::uint32_t dosTimeOf(const struct stat& status) {
    std::tm local{};
    ::localtime_r(&status.st_mtime, &local);
    return sevenplus::dosTimestampOf(local);
}

// A later run may start in another directory, so the record needs a path that does not depend on
// this one. Normalising works on the text alone and leaves symbolic links as they are; on an error
// the path stays as given.
std::string absolutePathOf(const std::string& hostPath) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(hostPath, error);
    return error ? hostPath : absolute.lexically_normal().string();
}

std::string partListOf(const std::vector<unsigned>& parts) {
    std::string list;
    for (unsigned part : parts) list += (list.empty() ? "" : ",") + std::to_string(part);
    return list;
}

}  // namespace

// An empty result means either no report or one that can be answered; `answer` tells them apart,
// as it is filled in the second case alone and otherwise left untouched.
std::optional<std::string> refusalOfReport(std::string_view name, std::optional<AnsweredReport>* answer) {
    const std::optional<std::string> path = hostPathOfAnswer(name);
    if (!path || !sevenplus::regularFileStatus(*path) || !sevenplus::holdsErrorReport(sevenplus::startOfFile(*path)))
        return std::nullopt;
    const std::optional<std::string> text = sevenplus::readWholeFile(*path);
    const std::optional<ReportRequest> request = text ? readReportRequest(*text) : std::nullopt;
    if (!request) return "the error report in " + std::string(name) + " is damaged or does not read";
    std::vector<RecordEntry> record;
    if (!readUploadRecord(std::string(uploadRecordName), record))
        return "the record of uploads, " + std::string(uploadRecordName) + ", cannot be read";
    const ReportVerdict verdict = checkReportRequest(*request, record);
    if (!verdict.upload) return verdict.refusal;

    // The original as it was sent, and not some other file that now bears its name.
    const std::string originalPath = verdict.upload->field("path").value_or("");
    // The order of the tests matters, since `status` holds nothing of use until lstat has
    // succeeded. lstat does not follow links, so a symbolic link now standing at the recorded path
    // counts as changed.
    struct stat status {};
    if (originalPath.empty() || ::lstat(originalPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) != *request->size || dosTimeOf(status) != *request->time)
        return request->file + " has changed or gone since it was sent from " + originalPath;
    if (answer != nullptr) {
        *answer = AnsweredReport{request->file,
                                 originalPath,
                                 verdict.upload->field("size").value_or(""),
                                 verdict.upload->field("time").value_or(""),
                                 verdict.upload->field("lines").value_or(""),
                                 std::to_string(request->missing.size()),
                                 partListOf(verdict.parts),
                                 correctionSummary(*request, verdict.parts)};
    }
    return std::nullopt;
}

void examineFileToSend(RunState& state) {
    // Cleared first, because refusalOfReport does not touch it for an ordinary file and an earlier
    // answer would remain. The refusal text is dropped here: a refused report just leaves this
    // empty.
    state.answeredReport.reset();
    refusalOfReport(state.fileName, &state.answeredReport);
}

std::vector<std::string> jobEnvironment(const RunState& state) {
    return {"KWIKUP_ENCODER=" + findInstalledEncoder().value_or(""),
            "KWIKUP_ORIGINAL=" + (state.answeredReport ? state.answeredReport->originalPath : std::string())};
}

bool recordJob(const RunState& state) {
    RecordEntry entry{formatRecordMoment(static_cast<long long>(std::time(nullptr))), "upload", {}};
    if (const std::optional<AnsweredReport>& answer = state.answeredReport) {
        // The fields describe the original upload as the check found it, not the report file that
        // was named to the run; "missing" is the number of missing lines and "parts" the parts
        // they lie in.
        entry.event = "correction";
        entry.setField("file", answer->file);
        entry.setField("path", answer->originalPath);
        entry.setField("size", answer->size);
        entry.setField("time", answer->time);
        entry.setField("lines", answer->lines);
        entry.setField("missing", answer->missing);
        entry.setField("parts", answer->parts);
        entry.setField("to", state.destination());
        return appendRecordEntry(std::string(uploadRecordName), entry);
    }
    const std::optional<std::string> path = hostPathOfAnswer(state.fileName);
    const std::optional<struct stat> status = path ? sevenplus::regularFileStatus(*path) : std::nullopt;
    // A file gone since the encoder read it leaves nothing to tell a report by.
    if (!status) return true;
    // `path` can be read here without a test, as a status exists only where there was a path.
    const sevenplus::FileNames names = sevenplus::deriveFileNames(sevenplus::recordedNameOf(state.fileName, *path));
    const unsigned linesPerPart = static_cast<unsigned>(codeLinesPerPart(state.partSize));
    const auto size = static_cast<std::uint64_t>(status->st_size);
    entry.setField("file", names.headerName);
    entry.setField("name", names.original);
    entry.setField("path", absolutePathOf(*path));
    entry.setField("size", std::to_string(size));
    entry.setField("time", hexTime(dosTimeOf(*status)));
    // A part size too small for any code line gives 0; the entry then goes without both fields,
    // and planParts is not called with no lines per part.
    if (linesPerPart > 0) {
        entry.setField("lines", std::to_string(linesPerPart));
        entry.setField("parts", std::to_string(sevenplus::planParts(size, linesPerPart).parts));
    }
    if (!state.chosenParts.empty()) entry.setField("sent", state.chosenParts);
    entry.setField("to", state.destination());
    entry.setField("description", state.description);
    return appendRecordEntry(std::string(uploadRecordName), entry);
}

std::string correctionCodedText(const AnsweredReport& answer) {
    return "Correction for " + answer.file + ": " + answer.summary + " has been coded";
}

}  // namespace kwikup
