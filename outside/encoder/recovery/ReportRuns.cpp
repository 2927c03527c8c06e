/*
 * Turns stored damage data back into error reports and merges several reports into one. Each run
 * parses its input into a DamageRecord, checks it and writes text made by errorReportText. Joining
 * builds on joinTwo, which overwrites the first report with the merged one; joinNumberedReports
 * calls it once per numbered file, so each round starts from the result of the round before.
 * Failures are printed where they are found and handed up as exit codes.
 */
#include "recovery/Recovery.h"

#include "recovery/RecoveryRun.h"
#include "recovery/Reports.h"
#include "station/ReceivedNames.h"
#include "station/StationFiles.h"

#include <optional>
#include <string>

// The runs on error reports themselves: recreating a lost one from its index, and joining
// the reports of one upload into one.
namespace kwikup::sevenplus {

namespace {

constexpr std::string_view recreatingBlock =
    "\n-----------------------\nRecreating error report\n-----------------------\n\n";

// The automatic join stops after this many missing report numbers in a row.
constexpr unsigned mostGapsWhenJoining = 5;

// Serves both a text without the start line and one that has it but can't be parsed; the wording
// is the same for the two.
void sayInvalidReport(const Printer& errors, const std::string& name) {
    say(errors, "\n\aCan't calculate CRC\nString '7PLUS error report:' not found in " + quoted(name) +
                 ".\nBreak.\n\aInvalid error report: " + quoted(name) + "\n");
}

// Joins the report `other` into the report `first`.
int joinTwo(const std::string& first, const std::string& other, const Printer& out, const Printer& failures) {
    // Both texts are read before anything is written, so a second report that can't be opened
    // leaves the first as it was.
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
    std::optional<DamageRecord> reports[2];
    const std::string* names[2] = {&first, &other};
    const std::string* texts[2] = {&*firstText, &*otherText};
    for (int which = 0; which < 2; ++which) {
        // The check sum is judged before parsing, so a report known to be damaged never reaches
        // the merge.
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
        // A report without a check sum is still accepted, after a notice; only a wrong sum or a
        // missing end refuses it.
        if (sum.state == CheckSum::State::missing) sayNoCrc(out, *names[which]);
        reports[which] = parseErrorReport(*texts[which]);
        if (!reports[which]) {
            sayInvalidReport(failures, *names[which]);
            return exitCode::badRecoveryFile;
        }
    }
    // `a` is changed in place and becomes the joined report, while `b` only supplies what `a`
    // lacks.
    DamageRecord& a = *reports[0];
    const DamageRecord& b = *reports[1];
    // Line numbers can be merged only if both reports divide the same file in the same way, hence
    // the test of linesPerPart. Sizes are compared only when both reports give one.
    if (a.headerName != b.headerName || a.linesPerPart != b.linesPerPart || (a.size && b.size && *a.size != *b.size)) {
        say(failures, "\aThe two error reports do not refer to the same original file!\nBreak.\n");
        return exitCode::reportsDiffer;
    }
    // A timestamp of 0 means that none is known, so it matches any other.
    if (a.timestamp != 0 && b.timestamp != 0 && a.timestamp != b.timestamp) {
        say(failures, "\aThe two error reports do not refer to the same original file!\n"
                 "The timestamps contained are different!\nBreak.\n");
        return exitCode::reportsDiffer;
    }
    // Values that `a` already has win; `b` fills the blanks. Later joins are then checked against
    // the completed record, for example against a size that only the second report gave.
    if (a.longName.empty()) a.longName = b.longName;
    if (!a.size) a.size = b.size;
    if (a.timestamp == 0) a.timestamp = b.timestamp;
    // A line listed in either report stays listed, so corrections made from the joined report
    // serve both receivers.
    a.missing = unionOf(a.missing, b.missing);
    try {
        // The first write of the join, reached after all checks have passed. Every refusal above
        // thus leaves the report on disk untouched. firstPath holds a value here, because
        // firstText could not have been read without it.
        writeTextFile(*firstPath, errorReportText(a, {}, a.timestamp != 0));
    } catch (const FileError& error) {
        say(failures, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
    say(out, quoted(other) + " has been joined to " + quoted(first) + ".\n");
    return exitCode::success;
}

}  // namespace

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
    // The report's name is derived from the name stored in the index, not from the file given, and
    // so has to pass the received-name rules. With no record an empty name goes in, and the test
    // below refuses the run whatever comes back.
    ReceivedName name = receivedNameOf(record ? reportNameOf(record->headerName) : std::string());
    if (!record || name.refused()) {
        say(errors, "\aNo index info found.\n\aInvalid index info.\n");
        return exitCode::badRecoveryFile;
    }
    if (name.changed()) say(out, "\a" + nameNotice(name) + "\n");
    try {
        // An empty directory stands for the current one, which is used unless besideInput is set.
        writeTextFile(pathIn(arguments.besideInput ? given.directory : std::string(), name.name),
                      errorReportText(*record));
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
    say(out, "Error report has been recreated from " + quoted(arguments.fileName) + ".\n");
    return exitCode::success;
}

int joinNumberedReports(const std::string& first, const Printer& out, const Printer& failures, FailedJoin failed) {
    // Cuts at the last dot: "NAME.err" gives "NAME", and number 10 is then looked for as
    // "NAME.e0a".
    std::string base = first.substr(0, first.rfind('.'));
    std::optional<std::string> firstPath = hostPathOf(first);
    bool firstChecked = false;
    unsigned gaps = 0;
    // Five misses in a row end the search: with e01, e02 and e08 present, e03 to e07 raise gaps to
    // 5 and e08 is not reached. Any report found sets the count back to 0.
    for (unsigned number = 1; number <= 0xFF && gaps < mostGapsWhenJoining; ++number) {
        std::string other = base + ".e" + hex2(number, false);
        std::optional<std::string> otherPath = hostPathOf(other);
        if (!isRegularFile(otherPath)) {
            ++gaps;
            continue;
        }
        gaps = 0;
        // The first report is looked for once, and not before a numbered one turns up. If there
        // are no numbered reports, the result is success without the first being checked.
        if (!firstChecked && !isRegularFile(firstPath)) {
            sayCannotOpen(failures, first);
            return exitCode::cannotOpen;
        }
        firstChecked = true;
        // NAME.e01 given is the first report, not one to join into itself.
        if (otherPath == firstPath) continue;
        // joinTwo has already printed the reason for a failure. With endsJoining the reports
        // joined so far remain in the first and the result is still success; with endsRun the
        // caller gets the code.
        if (int code = joinTwo(first, other, out, failures); code != exitCode::success)
            return failed == FailedJoin::endsRun ? code : exitCode::success;
    }
    return exitCode::success;
}

// A second name leads to exactly one join, whose exit code is returned as it is. Without one, a
// failed join only stops the series, though a missing first report still gives cannotOpen.
int joinReports(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    if (arguments.secondName) return joinTwo(arguments.fileName, *arguments.secondName, out, errors);
    return joinNumberedReports(arguments.fileName, out, errors, FailedJoin::endsJoining);
}

// Only the start of the file is looked at, so a true result says nothing about its check sum or
// whether it can be parsed.
bool isErrorReport(const std::string& hostPath) { return holdsErrorReport(startOfFile(hostPath)); }

}  // namespace kwikup::sevenplus
