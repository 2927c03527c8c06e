#include "recovery/Recovery.h"

#include "encoding/Encoding.h"
#include "format/FileNames.h"
#include "format/Sevenplus.h"
#include "format/Template.h"
#include "recovery/RecoveryRun.h"
#include "recovery/Reports.h"
#include "station/ReceivedNames.h"
#include "station/StationFiles.h"
#include "platform/LetterCase.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// Making correction files from an error report: the report read and checked, its original
// found among the station's files, and the lines it lists written, by hand as NAME.cor,
// NAME.c01, ..., or in the encoding batch's form as one upload file.
namespace kwikup::sevenplus {

namespace {

constexpr std::string_view creatingBlock =
    "\n---------------------------\nCreating correction file...\n---------------------------\n\n";

std::optional<std::string> templateFor(const RecoveryOptions& arguments, const GivenName& report,
                                       std::string& shownName) {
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
        if (isRegularFile(hostPathOf(beside))) name = beside;
    }
    shownName = name;
    return hostPathOf(name);
}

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
    int descriptor = -1;
    struct stat status {};
};

OpenedOriginal openOriginal(const std::string& path, bool followLink) {
    OpenedOriginal opened;
    opened.descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (opened.descriptor < 0) return opened;
    if (::fstat(opened.descriptor, &opened.status) != 0 || !S_ISREG(opened.status.st_mode)) {
        ::close(opened.descriptor);
        opened.descriptor = -1;
        errno = EINVAL;
    }
    return opened;
}

// The original that kwikup's job names, once it has found the report to be for that upload
// of its own; nothing when the encoder is not run by such a job. Set and empty, it names
// none: the job answers no report.
std::optional<std::string> originalNamedByJob() {
    const char* named = std::getenv("KWIKUP_ORIGINAL");
    if (named == nullptr) return std::nullopt;
    return std::string(named);
}

// The report named, read: its record once its check sum and fields read; else the exit code,
// once said why.
std::optional<int> readReport(const RecoveryOptions& arguments, const Printer& out, const Printer& failures,
                              DamageRecord& record) {
    std::optional<std::string> reportPath = hostPathOf(arguments.fileName);
    std::optional<std::string> text = reportPath ? readWholeFile(*reportPath) : std::nullopt;
    if (!text) {
        sayCannotOpen(failures, arguments.fileName);
        return exitCode::cannotOpen;
    }
    CheckSum sum = checkSumOf(*text, reportStart, reportEnd);
    switch (sum.state) {
    case CheckSum::State::good: break;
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
    std::optional<DamageRecord> parsed = parseErrorReport(*text);
    if (!parsed) {
        say(failures, "\a\n" + quoted(arguments.fileName) + " is no valid error report. Break.\n");
        return exitCode::badRecoveryFile;
    }
    record = std::move(*parsed);
    return std::nullopt;
}

// The original that a correction is made of, opened.
struct ReportOriginal {
    // The name the report gives it, or its 8.3 name, as looked up.
    std::string name;
    // Where it was looked for, as shown.
    std::string shownPath;
    // kwikup's job named it.
    bool namedByJob = false;
    OpenedOriginal opened;
};

// Opens the original of `record`; an exit code, once said why, when no file of the station
// is to be read for it or none is there.
std::optional<int> openReportOriginal(const RecoveryOptions& arguments, const GivenName& given,
                                      const DamageRecord& record, CorrectionForm form, const Printer& failures,
                                      ReportOriginal& original) {
    // The report comes from another station: a name with a directory in it is not followed.
    // A control byte is no such danger: the name is only looked up, and the file may well
    // bear it here.
    // Nor is a hidden one (a login script, a key), unless the station chose the original
    // itself: kwikup names one it recorded sending, or the operator names the file.
    const std::optional<std::string> namedByJob =
        form == CorrectionForm::asUpload ? originalNamedByJob() : std::nullopt;
    const bool namedByOperator = form != CorrectionForm::asUpload && arguments.secondName &&
                                 !arguments.secondName->ends_with('/') && !arguments.secondName->ends_with('\\');
    const bool chosenHere = (namedByJob && !namedByJob->empty()) || namedByOperator;
    auto isLookedUp = [chosenHere](const std::string& name) {
        return !name.empty() && (chosenHere || name.front() != '.') && name.find_first_of("/\\:") == std::string::npos;
    };
    std::string originalName = record.outputName();
    if (!isLookedUp(originalName)) originalName = lowerCased(record.headerName);
    if (!isLookedUp(originalName)) {
        say(failures, "\a\n" + quoted(arguments.fileName) + " names no file of this directory. Break.\n");
        return exitCode::badRecoveryFile;
    }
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
        if (!given.directory.empty() && isRegularFile(besideReport)) {
            shownPath = given.directory + originalName;
            originalPath = besideReport;
        }
    } else if (arguments.secondName) {
        const std::string& where = *arguments.secondName;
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
    if (opened.descriptor < 0 && errno == ELOOP) {
        say(failures, "\a" + quoted(shownName(shownPath)) +
                          " is a link: a report's original is never read through one. Break.\n");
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
    original = {originalName, shownPath, namedByJob.has_value(), opened};
    return std::nullopt;
}

// Compares the original with what the report says of it and takes its size into the record;
// `timestamp` is the original's time now. An exit code, once said why, when they differ.
std::optional<int> checkOriginal(const RecoveryOptions& arguments, const ReportOriginal& original, CorrectionForm form,
                                 const Printer& failures, DamageRecord& record, std::uint32_t& timestamp) {
    auto size = static_cast<std::uint64_t>(original.opened.status.st_size);
    if (record.size && *record.size != size) {
        say(failures, "\aFilesize in error report differs from the original file!\nBreak.\n");
        return exitCode::sizeDiffers;
    }
    record.size = static_cast<std::uint32_t>(size);
    PartPlan plan = record.plan();
    std::uint64_t lines = (size + bytesPerCodeLine - 1) / bytesPerCodeLine;
    if (size == 0 || plan.parts > mostParts || (!record.missing.empty() && record.missing.back() >= lines)) {
        say(failures, "\a\n" + quoted(arguments.fileName) + " lists lines the original does not have. Break.\n");
        return exitCode::badRecoveryFile;
    }
    std::tm local{};
    ::localtime_r(&original.opened.status.st_mtime, &local);
    timestamp = dosTimestampOf(local);
    if (original.namedByJob && (!record.size || record.timestamp == 0)) {
        say(failures, "\a\n" + quoted(arguments.fileName) + " gives no size or time of the original. Break.\n");
        return exitCode::badRecoveryFile;
    }
    if (form == CorrectionForm::asUpload && record.timestamp != 0 && timestamp != record.timestamp) {
        say(failures, "\aTimestamp in error report differs from the original " + quoted(shownName(original.shownPath)) +
                          ": it has changed since the upload. Break.\n");
        return exitCode::timesDiffer;
    }
    return std::nullopt;
}

// The templates of the correction files, when they are to have them; an exit code, once said
// why, when the template cannot be read.
std::optional<int> readCorrectionTemplates(const RecoveryOptions& arguments, const GivenName& given,
                                           CorrectionForm form, const Printer& failures, Template& templates) {
    if (!arguments.templates) return std::nullopt;
    std::string templateName;
    std::optional<std::string> templatePath;
    if (form == CorrectionForm::asUpload) {
        // The template of this run: the one the batch names, or the station's.
        templateName = arguments.templateName.value_or("format.def");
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
    return std::nullopt;
}

// Writes the set whole or not at all: by hand as files of their own, in the batch's form as
// the one upload file, whose name goes to `uploadName`. An exit code, once said why, on failure.
std::optional<int> writeCorrectionSet(const RecoveryOptions& arguments, const GivenName& given,
                                      const CorrectionSet& set, CorrectionForm form, const Printer& failures,
                                      std::string& uploadName) {
    try {
        std::string outDirectory = arguments.besideInput ? given.directory : std::string();
        std::vector<std::unique_ptr<PendingFile>> files;
        if (form == CorrectionForm::asUpload) {
            uploadName = uploadNameOf(arguments.fileName, deriveFileNames(baseNameOf(arguments.fileName)));
            files.push_back(std::make_unique<PendingFile>(pathIn("", uploadName)));
        }
        for (const auto& [name, content] : set.files) {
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
    return std::nullopt;
}

int makeCorrection(const RecoveryOptions& arguments, const Printer& out, const Printer& failures,
                   CorrectionForm form) {
    GivenName given = splitName(arguments.fileName);
    DamageRecord record;
    if (std::optional<int> code = readReport(arguments, out, failures, record)) return *code;
    ReportOriginal original;
    if (std::optional<int> code = openReportOriginal(arguments, given, record, form, failures, original))
        return *code;
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{original.opened.descriptor};
    std::uint32_t timestamp = 0;
    if (std::optional<int> code = checkOriginal(arguments, original, form, failures, record, timestamp)) return *code;
    Template templates;
    if (std::optional<int> code = readCorrectionTemplates(arguments, given, form, failures, templates)) return *code;

    bool readFailed = false;
    LineSource source = [&](std::uint32_t line) {
        std::string bytes(bytesPerCodeLine, '\0');
        ssize_t count = ::pread(original.opened.descriptor, bytes.data(), bytes.size(),
                                static_cast<off_t>(line) * bytesPerCodeLine);
        if (count < 0) readFailed = true;
        return bytes;
    };
    CorrectionSet set =
        correctionFiles(record, source, timestamp, templates, correctionLimitFor(arguments.linesPerPart));
    say(out, creatingBlock);
    if (readFailed) {
        say(failures, "\n\n\aRead error on " + quoted(shownName(original.shownPath)) + ". Break.\n");
        return exitCode::failed;
    }
    // Their names come from the report's header name, as a received file's do; a dot file's
    // have the harmless name.
    if (record.headerName.rfind('.') == 0) say(out, "\a\n" + nameNotice(receivedNameOf(".cor")) + "\n");
    for (const auto& [name, content] : set.files) {
        if (faultOfName(name) == NameFault::none) continue;
        say(failures, "\a\n" + refusalNotice(name) + "\n" + quoted(arguments.fileName) +
                          ": no correction file is written. Break.\n");
        return exitCode::notReplaced;
    }
    std::string uploadName;
    if (std::optional<int> code = writeCorrectionSet(arguments, given, set, form, failures, uploadName)) return *code;
    say(out, "\nCompiled correction file " + quoted(set.files.front().first));
    if (set.files.size() > 1) say(out, " through " + quoted(set.files.back().first));
    say(out, ".\n");
    if (form == CorrectionForm::asUpload) say(out, "Combined output written to " + quoted(uploadName) + "\n");
    if (timestamp != record.timestamp)
        say(out, "\aWarning: Timestamp in error report differs from the original file!\n");
    return exitCode::success;
}

}  // namespace

int makeCorrectionFiles(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    return makeCorrection(arguments, out, errors, CorrectionForm::byHand);
}

int answerReportAsUpload(const RecoveryOptions& arguments, const Printer& out, const Printer& errors) {
    int joined = joinNumberedReports(arguments.fileName, out, errors, FailedJoin::endsRun);
    if (joined != exitCode::success) return joined;
    return makeCorrection(arguments, out, errors, CorrectionForm::asUpload);
}

}  // namespace kwikup::sevenplus
