#pragma once

#include "RunOutcome.h"

#include <optional>
#include <string>

// The runs of the 7plus program that put a received file back together: decoding (with lines
// or parts missing), recreating a lost error report, making correction files from a report,
// joining reports and applying correction files or re-sent parts to a partial output. What
// they print goes to `out`, the messages that say something failed to `errors`.
namespace kwikup::sevenplus {

// What the command line says to the runs that put a received file back together.
struct RecoveryOptions {
    // The file as given: a DOS name.
    std::string fileName;
    // The second name: where the original is (correction files), a report to join, or with
    // `-x` the text the extracted names must contain.
    std::optional<std::string> secondName;
    // `-s N` or `-sb N`: code lines per part.
    std::optional<unsigned> linesPerPart;
    // `-tb`, with the template file's name when one follows it.
    bool templates = false;
    std::optional<std::string> templateName;
    // `-k`: delete the received parts, reports and correction files once the file is whole.
    bool keep = false;
    // `-sysop`: decode although whole parts are missing.
    bool sysop = false;
    // `-f`: use a correction despite a missing check sum or another time.
    bool force = false;
    // `-y`: replace an existing file by the decoded one.
    bool overwrite = false;
    // `-g`: write the outputs into the directory of the file given.
    bool besideInput = false;
};

// Decodes the parts that the file given names or holds.
int decodeParts(const RecoveryOptions& arguments, const Printer& out, const Printer& errors);
// `NAME.7ix`: writes the error report that the index describes.
int recreateReport(const RecoveryOptions& arguments, const Printer& out, const Printer& errors);
// `NAME.err [ORIGINAL]`: the correction files for the lines a report lists.
int makeCorrectionFiles(const RecoveryOptions& arguments, const Printer& out, const Printer& errors);
// `NAME.err [OTHER] -j`: joins another report, or `NAME.e01`, `NAME.e02`, ..., into NAME.err.
int joinReports(const RecoveryOptions& arguments, const Printer& out, const Printer& errors);
// `NAME.cor` or `NAME.cNN`: fills the metafile of that name from correction files.
int applyCorrections(const RecoveryOptions& arguments, const Printer& out, const Printer& errors);
// `FILE -c`: fills the metafile of FILE's name from the 7plus parts FILE holds.
int correctWithFile(const RecoveryOptions& arguments, const Printer& out, const Printer& errors);

// The encoding batch's form given an error report: the reports NAME.e01, ... joined into it,
// then the correction of its original as the one upload file the batch copies.
int answerReportAsUpload(const RecoveryOptions& arguments, const Printer& out, const Printer& errors);
// Whether a file begins as an error report does, whatever its name.
bool isErrorReport(const std::string& hostPath);

// Whether a file holds a line that starts a 7plus part.
bool holdsSevenplusParts(const std::string& hostPath);

}  // namespace kwikup::sevenplus
