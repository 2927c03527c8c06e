#include "program/Program.h"

#include "decoding/Decoder.h"
#include "encoding/Encoding.h"
#include "extraction/Extraction.h"
#include "format/FileNames.h"
#include "format/Sevenplus.h"
#include "format/Template.h"
#include "program/Arguments.h"
#include "recovery/Recovery.h"
#include "station/StationFiles.h"
#include "platform/ProgramVersion.h"
#include "platform/files/DosPath.h"
#include "platform/files/RegularFile.h"
#include "platform/files/ReplacementFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup::sevenplus {

namespace {

constexpr std::string_view banner = "[7PLUS v2.2 encoder and decoder of kwikup]";
constexpr std::string_view defaultTemplate = "format.def";

constexpr std::string_view usageLines =
    "Use: 7plus FILE [-s [LINES] | -sb BYTES | -sp PARTS] [-tb [TEMPLATE]] [-j]   (encodes FILE)\n"
    "     7plus FILE SAME-SPLIT-OPTIONS -r PARTS   (writes only those parts again)\n"
    "     7plus FILE [-sysop] [-k] [-y] [-g]   (decodes FILE, or FILE.p01 ... or FILE.7pl)\n"
    "     7plus NAME.err [ORIGINAL] [-s [LINES] | -sb BYTES] [-tb [TEMPLATE]]   (makes NAME.cor)\n"
    "     7plus NAME.err [OTHER] -j   (joins OTHER, or NAME.e01 ..., into NAME.err)\n"
    "     7plus NAME.cor [-f] [-k] [-y]   or   7plus PART -c   (fills in NAME.7mf)\n"
    "     7plus NAME.7ix   (writes NAME.err again)\n"
    "     7plus FILE -x [TEXT]   (extracts 7plus files from a mail capture)\n";

constexpr std::string_view helpDetails =
    "\n"
    "Encodes a file into 7plus parts for a packet-radio mailbox, decodes the parts received,\n"
    "and mends a damaged transfer with error reports (.err) and correction files (.cor).\n"
    "Names are DOS names, looked up without regard to case in the current directory.\n"
    "\n"
    "  -s [LINES]    code lines per part (at most 512, and 512 without LINES)\n"
    "  -sb BYTES     bytes per part, framing included\n"
    "  -sp PARTS     the number of parts, 1 to 255\n"
    "  -tb [FILE]    head and foot of every part from FILE (NAME.def or format.def)\n"
    "  -j            all parts into one upload file NAME.upl; with .err files, join reports\n"
    "  -r LIST       only the parts listed, such as 2,4-6\n"
    "  -k            delete the parts, reports and correction files once the file is whole\n"
    "  -y            replace an existing file by the decoded one\n"
    "  -g            write into the directory of the file given\n"
    "  -sysop        decode although whole parts are missing\n"
    "  -c            use FILE's parts to fill in the metafile NAME.7mf\n"
    "  -f            use a correction file with a missing check sum or another time\n"
    "  -x [TEXT]     extract the 7plus files of a mail capture (whose names contain TEXT)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and licence and exit\n"
    "\n"
    "Exit status: 0 when the run succeeded; otherwise the code of the failure, such as 1 for\n"
    "a bad command line, 2 for a file that cannot be opened, 11 for lines still missing.\n"
    "Messages that say something failed go to the standard error. See 7plus(1).\n";

// ---- Encoding ----

struct TemplateChoice {
    std::string dosName;
    // A template found by the file's own name asks for one joined file.
    bool joins = false;
};

// A plain -tb takes NAME.def beside the file, which asks for one joined file, or else format.def;
// kwikup's encoding batch names its template, so that none beside the file is taken there.
TemplateChoice chooseTemplate(const Arguments& arguments) {
    if (arguments.templateName) return {*arguments.templateName, false};
    std::string ownTemplate = templateNameOf(arguments.fileName);
    if (isRegularFile(hostPathOf(ownTemplate))) return {ownTemplate, true};
    return {std::string(defaultTemplate), false};
}

std::string outputHostPath(const std::string& dosName) {
    std::optional<std::string> host = outputPathOf(dosName);
    if (!host) throw FileError("Can't create '" + dosName + "': not a DOS file name.");
    return *host;
}

// Encodes every part into new files and puts them in place once all are written; gives the
// upload file's name when the parts are joined. Only one part is in memory at a time.
std::string writeParts(const EncodingJob& job, InputFile& input, const struct stat& inputStatus,
                       const std::string& fileName, const std::optional<PartSelection>& chosen, const Printer& out) {
    auto wanted = [&](unsigned part) { return !chosen || chosen->contains(part); };
    // Every name is looked up before this run's own new files fill the directory it is
    // looked up in.
    std::string uploadName;
    std::vector<std::string> paths;
    if (job.joined) {
        uploadName = uploadNameOf(fileName, job.names);
        if (!outputPathOf(uploadName)) uploadName = job.names.dosStem + ".upl";
        paths.push_back(outputHostPath(uploadName));
    } else {
        for (unsigned part = 1; part <= job.plan.parts; ++part) {
            if (wanted(part)) paths.push_back(outputHostPath(partFileName(job.names, part, job.plan.parts)));
        }
    }
    // An original named like one of its own parts (`big.p02`) would be replaced by it.
    for (const std::string& path : paths) {
        std::optional<struct stat> status = regularFileStatus(path);
        if (status && status->st_dev == inputStatus.st_dev && status->st_ino == inputStatus.st_ino)
            throw FileError("Can't write '" + path + "': it is the file being encoded.");
    }

    std::vector<std::unique_ptr<PendingFile>> files;
    if (job.joined) files.push_back(std::make_unique<PendingFile>(paths.front()));
    std::string bytes;
    std::string encoded;
    for (unsigned part = 1; part <= job.plan.parts; ++part) {
        if (!job.joined && wanted(part)) {
            if (!files.empty()) files.back()->close();
            files.push_back(std::make_unique<PendingFile>(paths[files.size()]));
        }
        bytes.resize(static_cast<std::size_t>(job.plan.bytesInPart(part)));
        if (input.read(bytes.data(), bytes.size()) != bytes.size()) {
            throw FileError("Read error on '" + fileName + "'.");
        }
        if (!wanted(part)) continue;
        encoded.clear();
        encodePart(job, part, bytes, encoded);
        files.back()->write(encoded);
    }
    files.back()->close();
    for (const auto& file : files) {
        if (regularFileStatus(file->path()))
            say(out, "\a\nExisting '" + file->path() + "' overwritten with new file.\n");
        file->commit();
    }
    return uploadName;
}

// The parts written, as runs: `'a.p02'`, `'a.p01' through 'a.p03'`, `'a.p02', 'a.p05' through 'a.p07'`.
std::string encodedPartsText(const EncodingJob& job, const std::optional<PartSelection>& chosen) {
    auto name = [&](unsigned part) { return "'" + partFileName(job.names, part, job.plan.parts) + "'"; };
    auto wanted = [&](unsigned part) { return part <= job.plan.parts && (!chosen || chosen->contains(part)); };
    std::string text;
    for (unsigned part = 1; part <= job.plan.parts; ++part) {
        if (!wanted(part)) continue;
        unsigned last = part;
        while (wanted(last + 1)) ++last;
        if (!text.empty()) text += ", ";
        text += name(part);
        if (last > part) text += " through " + name(last);
        part = last;
    }
    return text;
}

int refuseOwnFile(const Arguments& arguments, const Printer& errors) {
    say(errors,
        "\a'" + arguments.fileName + "' is a 7plus file, not an original: its parts would replace it. Break.\n");
    return exitCode::failed;
}

int encodeFile(const Arguments& arguments, bool batchForm, const Printer& out, const Printer& errors) {
    std::optional<std::string> inputPath = hostPathOf(arguments.fileName);
    std::optional<struct stat> status = inputPath ? regularFileStatus(*inputPath) : std::nullopt;
    if (!status) {
        // Only a regular file has contents to send; a FIFO or a device is there all the same.
        const std::optional<std::string> kind = inputPath ? irregularEntryKind(*inputPath) : std::nullopt;
        say(errors, "\a'" + arguments.fileName + "' " + (kind ? "is " + *kind + ", not a file to send" : "not found") +
                        ". Break.\n");
        return exitCode::cannotOpen;
    }
    std::optional<InputFile> input;
    input.emplace(*inputPath);
    if (!input->isOpen()) {
        const std::string reason = std::strerror(errno);
        say(errors, "\a'" + arguments.fileName + "' cannot be read: " + reason + ". Break.\n");
        return exitCode::cannotOpen;
    }
    if (arguments.chosenParts && isSevenplusByProduct(baseNameOf(arguments.fileName), startOfFile(*inputPath)))
        return refuseOwnFile(arguments, errors);

    EncodingJob job;
    job.joined = arguments.joined;
    // The batch's upload goes to a mailbox as it stands.
    job.mailboxLines = arguments.mailboxLines || (batchForm && arguments.templates);
    if (arguments.templates) {
        TemplateChoice choice = chooseTemplate(arguments);
        std::optional<std::string> templatePath = hostPathOf(choice.dosName);
        std::optional<std::string> content = templatePath ? readWholeFile(*templatePath) : std::nullopt;
        if (!content) {
            say(errors, "\a\n'" + choice.dosName + "': Can't open. Break.\n");
            return exitCode::cannotOpen;
        }
        job.templates = parseTemplate(*content);
        job.joined = job.joined || choice.joins;
    }

    std::tm local{};
    ::localtime_r(&status->st_mtime, &local);
    job.timestamp = dosTimestampOf(local);

    auto size = static_cast<std::uint64_t>(status->st_size);
    if (size == 0) {
        say(errors, "\nSorry. Can't encode files with zero filelength!\n");
        return exitCode::emptyFile;
    }
    unsigned linesPerPart = arguments.parts ? linesPerPartFor(size, *arguments.parts)
                                            : arguments.linesPerPart.value_or(defaultLinesPerPart);
    job.plan = planParts(size, linesPerPart);
    if (job.plan.parts > mostParts) {
        say(errors, "\aNot more than 255 parts allowed.\nChoose different blocksize. Break.\n");
        return exitCode::tooManyParts;
    }

    std::string baseName = recordedNameOf(arguments.fileName, *inputPath);
    job.names = deriveFileNames(baseName);
    if (job.names.originalCut) {
        say(out, "\n\aFilename of original file is too long (max 60 chars).\nTruncating \"" + std::string(baseName) +
                     "\" to \"" + job.names.original + "\"!");
    }
    say(out, "\n-----------\nEncoding...\n-----------\n\n");
    if (arguments.chosenParts && *arguments.chosenParts->lowest() > job.plan.parts) {
        say(errors, "\aCan't encode part " + std::to_string(*arguments.chosenParts->lowest()) + " of " +
                     std::to_string(job.plan.parts) + "... You're pulling my leg!\n");
        return exitCode::failed;
    }

    std::string uploadName;
    try {
        uploadName = writeParts(job, *input, *status, arguments.fileName, arguments.chosenParts, out);
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }

    say(out, "Encoded " + encodedPartsText(job, arguments.chosenParts) + ".\n\n\n");
    if (job.joined) say(out, "Combined output written to '" + uploadName + "'\n\n\n");
    say(out, "Encoding successful!\n");
    return exitCode::success;
}

// ---- Choosing the run ----

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// An extension that starts with `start`, or is `letter` and two hexadecimal digits.
bool isNumberedKind(const std::string& extension, std::string_view start, char letter) {
    return extension.starts_with(start) ||
           (extension.size() == 3 && extension[0] == letter && isHexDigit(extension[1]) && isHexDigit(extension[2]));
}

// Files that only 7plus writes: encoding one would put new parts over the received ones.
bool isOwnFile(const std::string& extension) { return extension.starts_with("7mf") || extension == "upl"; }

// A file named like a received part or a report waiting to be joined (`.p02`, `.e01`) that
// holds one; `.pdf` or `.e4a` originals have the same form of name and hold anything else.
bool holdsReceivedSevenplusText(const std::string& hostPath, std::string_view baseName) {
    return isSevenplusByProduct(baseName, startOfFile(hostPath));
}

// Whether a bare name's parts, NAME.p01 or NAME.7pl, lie beside it.
bool hasPartsBeside(const std::string& fileName, std::string_view baseName) {
    std::string directory = fileName.substr(0, fileName.size() - baseName.size());
    for (std::string_view ending : {".p01", ".7pl"}) {
        std::string name = std::string(baseName) + std::string(ending);
        std::string path = pathIn(directory, name);
        if (isRegularFile(path) && holdsReceivedSevenplusText(path, name)) return true;
    }
    return false;
}

int encodeOrRefuse(const Arguments& arguments, const Printer& out, const Printer& errors, bool batchForm = false) {
    if (arguments.secondName) {
        say(errors, "\aUnexpected argument '" + *arguments.secondName + "': give one file to encode. Break.\n");
        return exitCode::failed;
    }
    return encodeFile(arguments, batchForm, out, errors);
}

int chooseRun(const Arguments& arguments, const Printer& out, const Printer& errors) {
    std::string_view baseName = baseNameOf(arguments.fileName);
    std::size_t slash = baseName.rfind('/');
    if (slash != std::string_view::npos) baseName.remove_prefix(slash + 1);
    bool hasExtension = baseName.find('.') != std::string_view::npos;
    std::string extension = extensionOf(baseName);
    std::optional<std::string> hostPath = hostPathOf(arguments.fileName);

    if (arguments.extract)
        return extractFromCapture(arguments.fileName, arguments.secondName, arguments.overwrite, out, errors);
    // The encoding batch's form encodes whatever file the operator names; its one output,
    // the upload file, only must not be the input.
    bool batchForm = arguments.joined && (arguments.linesPerPart || arguments.parts || arguments.templates);
    if (batchForm) {
        if (extension == "upl") return refuseOwnFile(arguments, errors);
        // An error report is answered with its correction, not sent back as a file.
        if (isRegularFile(hostPath) && isErrorReport(*hostPath)) {
            if (arguments.chosenParts) {
                say(errors, "\a'" + arguments.fileName +
                                "' is an error report: it is answered with its correction, not with parts. "
                                "Give the original to send parts again. Break.\n");
                return exitCode::failed;
            }
            return answerReportAsUpload(arguments, out, errors);
        }
        return encodeOrRefuse(arguments, out, errors, true);
    }

    if (!hasExtension) {
        if (!isRegularFile(hostPath)) return decodeParts(arguments, out, errors);
        // The command that decoded the file, given again, decodes it again: the file is not
        // encoded over the parts it came in.
        if (!arguments.asksForEncoding() &&
            (holdsSevenplusParts(*hostPath) || hasPartsBeside(arguments.fileName, baseName)))
            return decodeParts(arguments, out, errors);
        return encodeOrRefuse(arguments, out, errors);
    }
    if (arguments.correction) return correctWithFile(arguments, out, errors);
    if (arguments.joined && isNumberedKind(extension, "err", 'e')) return joinReports(arguments, out, errors);
    if (isNumberedKind(extension, "cor", 'c')) return applyCorrections(arguments, out, errors);
    if (arguments.sysop || extension.starts_with("7pl") || extension.starts_with("p01"))
        return decodeParts(arguments, out, errors);
    if (extension.starts_with("7ix")) return recreateReport(arguments, out, errors);
    if (extension.starts_with("err")) return makeCorrectionFiles(arguments, out, errors);
    if (isCaptureName(baseName))
        return extractFromCapture(arguments.fileName, arguments.secondName, arguments.overwrite, out, errors);
    // Only 7plus's own kinds of file are decoded for what they hold: any other name is an
    // original to encode, whatever it holds, as with the real 7plus.
    bool ownKind = isOwnFile(extension) || isNumberedKind(extension, "p01", 'p');
    if (ownKind && !arguments.asksForEncoding() && isRegularFile(hostPath) && holdsSevenplusParts(*hostPath))
        return decodeParts(arguments, out, errors);
    if (isOwnFile(extension)) return refuseOwnFile(arguments, errors);
    if ((isNumberedKind(extension, "p01", 'p') || isNumberedKind(extension, "err", 'e')) && isRegularFile(hostPath) &&
        holdsReceivedSevenplusText(*hostPath, baseName))
        return refuseOwnFile(arguments, errors);
    return encodeOrRefuse(arguments, out, errors);
}

}  // namespace

int runSevenplus(const std::vector<std::string>& words, const Printer& out, const Printer& errors) {
    // The GNU options answer at once, with plain line ends, whatever else is given.
    for (const std::string& word : words) {
        if (word == "--help") {
            out(std::string(usageLines) + std::string(helpDetails));
            return exitCode::success;
        }
        if (word == "--version") {
            out(versionText("7plus"));
            return exitCode::success;
        }
    }
    say(out, "\n" + std::string(banner) + "\n");
    Arguments arguments;
    try {
        arguments = parseArguments(words);
    } catch (const UsageError& error) {
        say(errors, "\a" + std::string(error.what()) + " Break.\n\n" + std::string(usageLines) +
                        "Try '7plus --help' for more information.\n");
        return exitCode::failed;
    }
    for (const std::string& notice : arguments.notices) say(out, notice + "\n");
    return chooseRun(arguments, out, errors);
}

int runSevenplus(const std::vector<std::string>& words, const Printer& out) { return runSevenplus(words, out, out); }

}  // namespace kwikup::sevenplus
