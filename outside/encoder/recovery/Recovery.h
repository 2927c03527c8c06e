#pragma once

#include "program/Arguments.h"
#include "program/Program.h"

#include <string>

// The runs of the 7plus program that put a received file back together: decoding (with lines
// or parts missing), recreating a lost error report, making correction files from a report,
// joining reports and applying correction files or re-sent parts to a partial output. What
// they print goes to `out`, the messages that say something failed to `errors`.
namespace kwikup::sevenplus {

// Decodes the parts that the file given names or holds.
int decodeParts(const Arguments& arguments, const Printer& out, const Printer& errors);
// `NAME.7ix`: writes the error report that the index describes.
int recreateReport(const Arguments& arguments, const Printer& out, const Printer& errors);
// `NAME.err [ORIGINAL]`: the correction files for the lines a report lists.
int makeCorrectionFiles(const Arguments& arguments, const Printer& out, const Printer& errors);
// `NAME.err [OTHER] -j`: joins another report, or `NAME.e01`, `NAME.e02`, ..., into NAME.err.
int joinReports(const Arguments& arguments, const Printer& out, const Printer& errors);
// `NAME.cor` or `NAME.cNN`: fills the metafile of that name from correction files.
int applyCorrections(const Arguments& arguments, const Printer& out, const Printer& errors);
// `FILE -c`: fills the metafile of FILE's name from the 7plus parts FILE holds.
int correctWithFile(const Arguments& arguments, const Printer& out, const Printer& errors);

// The encoding batch's form given an error report: the reports NAME.e01, ... joined into it,
// then the correction of its original as the one upload file the batch copies.
int answerReportAsUpload(const Arguments& arguments, const Printer& out, const Printer& errors);
// Whether a file begins as an error report does, whatever its name.
bool isErrorReport(const std::string& hostPath);

// Whether a file holds a line that starts a 7plus part.
bool holdsSevenplusParts(const std::string& hostPath);

}  // namespace kwikup::sevenplus
