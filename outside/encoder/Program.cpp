/*
 * Carries out one 7plus command and returns its exit code. runSevenplus parses the words and hands
 * the work to extraction, encodeFile or decodeOrEncode. Encoding plans the parts, reads the input
 * in sequence and writes each wanted part through a PendingFile; decoding feeds lines to a Decoder
 * and writes the pieces it returns at their offsets. In both directions output takes its final
 * name after all of it has been written, and a decoded file learns that name from the parts
 * themselves. FileError carries write and read failures up to encodeFile or decodeParts, which
 * turn them into a message and a failure code.
 */
#include "Program.h"

#include "Arguments.h"
#include "Decoder.h"
#include "Encoding.h"
#include "Extraction.h"
#include "FileNames.h"
#include "Sevenplus.h"
#include "Template.h"
#include "platform/DosPath.h"
#include "platform/RegularFile.h"
#include "platform/ReplacementFile.h"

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
constexpr std::size_t readChunk = 1 << 16;
// What an output file gathers before it is written: few writes, little memory.
constexpr std::size_t writeChunk = 1 << 16;

// A file that could not be written or read through; the text names it.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prints `text` with every LF as a DOS line end.
void say(const Printer& out, std::string_view text) {
    std::string converted;
    // Leaves an eighth more room than the text needs, for the line ends that grow in conversion.
    converted.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') {
            converted += lineEnd;
        } else {
            converted += c;
        }
    }
    out(converted);
}

// A regular file read through its descriptor, closed when it goes.
class InputFile {
public:
    // A failed open shows as a negative handle, so callers ask isOpen() before they rely on
    // reading.
    explicit InputFile(const std::string& hostPath) : handle(openRegularFileForReading(hostPath)) {}
    ~InputFile() {
        if (handle >= 0) ::close(handle);
    }
    // A copy would hold the same descriptor, and both objects would close it.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return handle >= 0; }

    // Reads `count` bytes, fewer only at the end of the file; nothing on a read error.
    std::optional<std::size_t> read(char* into, std::size_t count) {
        std::size_t got = 0;
        // read() may return fewer bytes than asked before the end of the file, so the loop goes on
        // until the buffer is full or read() gives 0.
        while (got < count) {
            ssize_t n = ::read(handle, into + got, count - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

private:
    int handle;
};

// Hands `onChunk` the file's bytes a chunk at a time; false on a read error.
template <typename OnChunk>
bool readInChunks(InputFile& in, OnChunk&& onChunk) {
    std::string chunk(readChunk, '\0');
    for (;;) {
        std::optional<std::size_t> got = in.read(chunk.data(), chunk.size());
        if (!got) return false;
        // A callback that returns false has seen enough; that is an early end, not an error, so
        // the result is still true.
        if (*got > 0 && !onChunk(std::string_view(chunk.data(), *got))) return true;
        // A short chunk means the end of the file. A file of exactly 131072 bytes fills two
        // chunks, and the third read gets 0 bytes and ends the loop without a call. An empty file
        // gives no call at all.
        if (*got < chunk.size()) return true;
    }
}

// A name is the existing file or directory that it names on the host, letter case aside,
// or else what the DOS rules make of it.
std::optional<std::string> hostPathOf(std::string_view dosName) {
    try {
        return resolveFileName(dosName);
    } catch (const BadDosName&) {
        return std::nullopt;
    }
}

// A file to be made: as hostPathOf has it, or, for a bare name that the DOS rules refuse
// (a long name, several dots), that name as it stands in the current directory.
std::optional<std::string> outputPathOf(std::string_view name) {
    if (std::optional<std::string> path = hostPathOf(name)) return path;
    if (isPlainFileName(name)) return std::string(name);
    return std::nullopt;
}

std::optional<struct stat> regularFileStatus(const std::string& hostPath) {
    struct stat status {};
    // stat() follows symbolic links, so a link to a regular file passes, while directories and
    // devices do not.
    if (::stat(hostPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return status;
}

bool isRegularFile(const std::optional<std::string>& hostPath) { return hostPath && regularFileStatus(*hostPath); }

// A function of its own so that PendingFile can call it in its initializer list and still have the
// exception turned into a FileError that names the file.
ReplacementFile fileBeside(const std::string& finalPath) {
    try {
        return ReplacementFile(finalPath);
    } catch (const std::system_error& error) {
        throw FileError("Can't create '" + finalPath + "': " + error.code().message());
    }
}

// A new file written beside its final place and put there by `commit`, so that a run that
// fails leaves neither a partial file nor a changed old one. Bytes that continue the ones
// before are gathered and written a chunk at a time.
class PendingFile {
public:
    // The parameter has been moved from by the time the file is made, so this-> is needed to reach
    // the member instead of the emptied parameter.
    explicit PendingFile(std::string finalPath) : finalPath(std::move(finalPath)), file(fileBeside(this->finalPath)) {}

    void write(std::string_view bytes) {
        // Appends after what earlier write() calls put down. writeAt() does not move this count,
        // so one file is filled through write() alone or through writeAt() alone.
        writeAt(bytes, written);
        written += bytes.size();
    }

    void writeAt(std::string_view bytes, std::uint64_t offset) {
        // With 100 bytes gathered at offset 0, a piece for offset 100 joins them; a piece for
        // offset 500 first sends the 100 bytes out and starts a new run at 500. Decoded lines that
        // come in sequence thus share one write.
        if (offset != gatheredAt + gathered.size()) {
            flush();
            gatheredAt = offset;
        }
        if (gathered.capacity() < writeChunk) gathered.reserve(writeChunk);
        gathered += bytes;
        // The check follows the append, so the buffer may exceed the chunk size by part of the
        // last piece but holds less than a chunk between calls.
        if (gathered.size() >= writeChunk) flush();
    }

    // Closes the file; `commit` then only renames, so that it cannot fail halfway.
    void close() {
        // Stands outside the try because writeThrough already throws FileError.
        flush();
        try {
            file.close();
        } catch (const std::system_error& error) {
            throw FileError("Write error on '" + finalPath + "': " + error.code().message());
        }
    }

    void commit() { commitAs(finalPath); }

    void commitAs(const std::string& path) {
        // What is still gathered must reach the file before it takes its final name. The path
        // changes after that, so later messages and path() name the new place.
        close();
        finalPath = path;
        try {
            file.takePlaceOf(finalPath);
        } catch (const std::system_error& error) {
            throw FileError("Can't write '" + finalPath + "': " + error.code().message());
        }
    }

    const std::string& path() const { return finalPath; }

private:
    void flush() {
        writeThrough(gathered, gatheredAt);
        // Has to come before clear(), which sets the size to 0. Bytes that continue the run then
        // still match the expected offset.
        gatheredAt += gathered.size();
        gathered.clear();
    }

    void writeThrough(std::string_view bytes, std::uint64_t offset) {
        while (!bytes.empty()) {
            // pwrite() takes an explicit offset and leaves the descriptor's position alone, so
            // pieces can be written in any order. It may write less than asked; the loop then goes
            // on with the rest.
            ssize_t count = ::pwrite(file.descriptor(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (count < 0 && errno == EINTR) continue;
            // A count of 0 is treated as a failure too, since repeating the call could loop
            // forever.
            if (count <= 0) throw FileError("Write error on '" + finalPath + "': " + std::strerror(errno));
            bytes.remove_prefix(static_cast<std::size_t>(count));
            offset += static_cast<std::uint64_t>(count);
        }
    }

    std::string finalPath;
    ReplacementFile file;
    std::uint64_t written = 0;
    // Bytes not yet written, which belong at `gatheredAt`.
    std::string gathered;
    std::uint64_t gatheredAt = 0;
};

// An empty file gives an empty string, which is distinct from the nullopt for a file that is not
// regular, cannot be opened or fails while being read.
std::optional<std::string> readWholeFile(const std::string& hostPath) {
    if (!regularFileStatus(hostPath)) return std::nullopt;
    InputFile in(hostPath);
    if (!in.isOpen()) return std::nullopt;
    std::string content;
    bool read = readInChunks(in, [&](std::string_view chunk) {
        content += chunk;
        return true;
    });
    if (!read) return std::nullopt;
    return content;
}

std::string extensionOf(std::string_view baseName) {
    std::size_t dot = baseName.rfind('.');
    // The last dot counts: "a.b.P01" gives "p01". A name without a dot and one that ends in a dot
    // both give an empty string.
    return dot == std::string_view::npos ? std::string() : lowerCased(baseName.substr(dot + 1));
}

// `.p01` ... `.pff`: one of the files of a part each.
bool isPartFileExtension(const std::string& extension) {
    // Lower case suffices, because extensionOf has already lowered the letters.
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return extension.size() == 3 && extension[0] == 'p' && isHex(extension[1]) && isHex(extension[2]);
}

bool holdsSevenplusParts(const std::string& hostPath) {
    InputFile in(hostPath);
    if (!in.isOpen()) return false;
    LineSplitter splitter;
    bool found = false;
    readInChunks(in, [&](std::string_view chunk) {
        splitter.take(chunk, [&](std::string_view line) { found = found || isHeaderLine(line); });
        // Stops reading at the first chunk that holds a header line. A file without one is read to
        // its end.
        return !found;
    });
    // Catches a header that is the last line of the file and has no line end.
    splitter.finish([&](std::string_view line) { found = found || isHeaderLine(line); });
    return found;
}

// ---- Encoding ----

struct TemplateChoice {
    std::string dosName;
    // A template found by the file's own name asks for one joined file.
    bool joins = false;
};

TemplateChoice chooseTemplate(const Arguments& arguments) {
    // A named template comes first, then one that exists under the file's own template name, then
    // the default. The default is not looked for here; encodeFile reports it if it cannot be read.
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
// upload file's name when the parts are joined.
std::string writeParts(const EncodingJob& job, InputFile& input, const std::string& fileName,
                       const std::optional<PartSelection>& chosen, const Printer& out) {
    // No output takes its final name until the loop over the parts has finished, so a read or
    // write error in a late part leaves existing files as they were.
    std::string uploadName;
    std::vector<std::unique_ptr<PendingFile>> files;
    if (job.joined) {
        uploadName = uploadNameOf(fileName, job.names);
        // The upload name may have no usable path on the host; the DOS stem with .upl then
        // replaces it.
        if (!outputPathOf(uploadName)) uploadName = job.names.dosStem + ".upl";
        files.push_back(std::make_unique<PendingFile>(outputHostPath(uploadName)));
    }
    std::string bytes;
    std::string encoded;
    for (unsigned part = 1; part <= job.plan.parts; ++part) {
        bool wanted = !chosen || chosen->contains(part);
        if (!job.joined && wanted) {
            // The finished part file is closed before the next one is made, so that a split into
            // 255 parts does not keep 255 files open.
            if (!files.empty()) files.back()->close();
            files.push_back(
                std::make_unique<PendingFile>(outputHostPath(partFileName(job.names, part, job.plan.parts))));
        }
        // Parts that are not wanted are read as well: the input is read in sequence, and skipping
        // the read would give the next wanted part the wrong bytes.
        bytes.resize(static_cast<std::size_t>(job.plan.bytesInPart(part)));
        // An empty optional compares unequal to any size, so this one test catches both a read
        // error and a file that has become shorter than planned.
        if (input.read(bytes.data(), bytes.size()) != bytes.size()) {
            throw FileError("Read error on '" + fileName + "'.");
        }
        if (!wanted) continue;
        encoded.clear();
        encodePart(job, part, bytes, encoded);
        files.back()->write(encoded);
    }
    // There is at least one file here: the joined one, or one from the selection, because
    // encodeFile has refused a selection that begins after the last part.
    files.back()->close();
    for (const auto& file : files) {
        // Has to be asked before commit(), after which a file of that name exists in any case.
        if (regularFileStatus(file->path()))
            say(out, "\a\nExisting '" + file->path() + "' overwritten with new file.\n");
        file->commit();
    }
    return uploadName;
}

int encodeFile(const Arguments& arguments, const Printer& out, const Printer& errors) {
    std::optional<std::string> inputPath = hostPathOf(arguments.fileName);
    std::optional<struct stat> status = inputPath ? regularFileStatus(*inputPath) : std::nullopt;
    // Optional because the input is opened only when a regular file was found, and an InputFile
    // cannot be copied in later.
    std::optional<InputFile> input;
    if (status) input.emplace(*inputPath);
    if (!status || !input->isOpen()) {
        say(errors, "\a'" + arguments.fileName + "' not found. Break.\n");
        return exitCode::cannotOpen;
    }
    if (arguments.chosenParts) {
        // A second descriptor is used for the look at the beginning, so that the position of the
        // real input stays at 0 for writeParts.
        InputFile probe(*inputPath);
        std::string start(readChunk, '\0');
        // A read error gives a length of 0, and the check below then works with the name and an
        // empty beginning.
        start.resize(probe.read(start.data(), start.size()).value_or(0));
        if (isSevenplusByProduct(baseNameOf(arguments.fileName), start)) {
            say(errors, "\a'" + arguments.fileName +
                            "' is a 7plus file, not an original: its parts would replace it. Break.\n");
            return exitCode::failed;
        }
    }

    EncodingJob job;
    job.joined = arguments.joined;
    if (arguments.templates) {
        TemplateChoice choice = chooseTemplate(arguments);
        std::optional<std::string> templatePath = hostPathOf(choice.dosName);
        std::optional<std::string> content = templatePath ? readWholeFile(*templatePath) : std::nullopt;
        if (!content) {
            say(errors, "\a\n'" + choice.dosName + "': Can't open. Break.\n");
            return exitCode::cannotOpen;
        }
        job.templates = parseTemplate(*content);
        // Either -j or a template found by the file's own name is enough to join the parts.
        job.joined = job.joined || choice.joins;
    }

    std::tm local{};
    ::localtime_r(&status->st_mtime, &local);
    // The parts carry the input's modification time as local time, which setModificationTime turns
    // back when they are decoded.
    job.timestamp = dosTimestampOf(local);

    auto size = static_cast<std::uint64_t>(status->st_size);
    // Must come before planParts, which requires a size of at least 1.
    if (size == 0) {
        say(errors, "\nSorry. Can't encode files with zero filelength!\n");
        return exitCode::emptyFile;
    }
    // A number of parts from -sp takes precedence over a block size from -s or -sb; with neither,
    // parts get 138 lines.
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
    // If the lowest chosen part exists, there is something to write. For a file of 5 parts, "-r
    // 9,12" ends here with part 9 of 5, while "-r 4,9" goes on and writes part 4.
    if (arguments.chosenParts && *arguments.chosenParts->lowest() > job.plan.parts) {
        say(out, "\aCan't encode part " + std::to_string(*arguments.chosenParts->lowest()) + " of " +
                     std::to_string(job.plan.parts) + "... You're pulling my leg!\n");
        return exitCode::failed;
    }

    std::string uploadName;
    try {
        uploadName = writeParts(job, *input, arguments.fileName, arguments.chosenParts, out);
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }

    say(out, "Encoded '" + partFileName(job.names, 1, job.plan.parts) + "'");
    if (job.plan.parts > 1) say(out, " through '" + partFileName(job.names, job.plan.parts, job.plan.parts) + "'");
    say(out, ".\n\n\n");
    if (job.joined) say(out, "Combined output written to '" + uploadName + "'\n\n\n");
    say(out, "Encoding successful!\n");
    return exitCode::success;
}

// ---- Decoding ----

// Where the parts are: the file itself, or for NAME the files NAME.7pl or NAME.p01, ...
struct PartSources {
    // Read first, since its headers tell decodeParts how many further part files to look for.
    std::string firstHostPath;
    // The DOS name of part files `.p01` ... , without its last two characters, when the
    // further parts lie in files of their own.
    std::optional<std::string> partFilePrefix;
    // The part whose own file is read first and is therefore left out of the later round. It has
    // no effect without partFilePrefix.
    unsigned firstPart = 1;
};

void feedFile(const std::string& hostPath, Decoder& decoder, PendingFile& output) {
    InputFile in(hostPath);
    if (!in.isOpen()) throw FileError("Can't open '" + hostPath + "'.");
    // Each file has its own splitter, so a last line without a line end cannot run into the first
    // line of the next file. The decoder and the output are shared by all files of one decoding.
    LineSplitter splitter;
    auto onLine = [&](std::string_view line) {
        if (std::optional<Piece> piece = decoder.takeLine(line)) output.writeAt(piece->view(), piece->offset);
    };
    bool read = readInChunks(in, [&](std::string_view chunk) {
        splitter.take(chunk, onLine);
        return true;
    });
    if (!read) throw FileError("Read error on '" + hostPath + "'.");
    splitter.finish(onLine);
}

void setModificationTime(const std::string& hostPath, std::uint32_t timestamp) {
    std::tm local{};
    // The packed year counts from 1980 and tm_year from 1900: a field of 44 gives 44 + 1980 - 1900
    // = 124, the year 2024. Seconds are stored halved, so a field of 15 gives 30.
    local.tm_year = static_cast<int>(timestamp >> 25) + 1980 - 1900;
    local.tm_mon = static_cast<int>(timestamp >> 21 & 0xF) - 1;
    local.tm_mday = static_cast<int>(timestamp >> 16 & 0x1F);
    local.tm_hour = static_cast<int>(timestamp >> 11 & 0x1F);
    local.tm_min = static_cast<int>(timestamp >> 5 & 0x3F);
    local.tm_sec = static_cast<int>(timestamp & 0x1F) * 2;
    // Lets mktime() find out whether summer time applied at that local time.
    local.tm_isdst = -1;
    // The bit fields can hold values that no date has, such as month 15 or hour 31, and mktime()
    // would shift them into another date. Such a time is ignored and the file keeps the time of
    // its writing.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 || local.tm_min > 59) return;
    std::time_t when = std::mktime(&local);
    if (when == -1) return;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, hostPath.c_str(), times, 0);
}

int decodeParts(const std::string& givenName, const PartSources& sources, const Printer& out) {
    say(out, "\n-----------\nDecoding...\n-----------\n\n");
    Decoder decoder;
    try {
        // Named once the headers have given the file's name.
        PendingFile output("the decoded file");
        feedFile(sources.firstHostPath, decoder, output);
        // Without a good header in the first file the number of parts is unknown, so no other
        // files are looked for.
        if (sources.partFilePrefix && decoder.parts()) {
            for (unsigned part = 1; part <= *decoder.parts(); ++part) {
                if (part == sources.firstPart) continue;
                char suffix[4];
                // Part files count in hexadecimal: with the prefix "name.p", part 17 is looked for
                // as "name.p11". Two digits are enough up to part 255, and the buffer has room for
                // them and the ending zero.
                std::snprintf(suffix, sizeof suffix, "%02x", part);
                std::optional<std::string> path = hostPathOf(*sources.partFilePrefix + suffix);
                // An absent part file is passed over here; its lines stay unmarked in the decoder,
                // and result() reports the part as missing.
                if (isRegularFile(path)) feedFile(*path, decoder, output);
            }
        }
        DecodingResult result = decoder.result();
        for (const std::string& problem : result.problems) say(out, problem + "\n");
        // Leaves without a commit, so an incomplete file is never put under the decoded name.
        if (!result.complete) {
            say(out, "\n\a'" + givenName + "': nothing decoded. Break.\n");
            return exitCode::linesMissing;
        }
        // Closed before the notice about overwriting, so that a last write error is reported
        // before any message says that an old file was replaced.
        output.close();
        std::string target = findHostPath(DosName{false, {result.fileName}});
        if (regularFileStatus(target)) say(out, "\a\nExisting '" + target + "' overwritten with new file.\n");
        output.commitAs(target);
        // Comes after commitAs(), because before that the target path is absent or still names the
        // old file.
        if (result.timestamp) setModificationTime(target, *result.timestamp);
        say(out, "Decoded '" + target + "' (" + std::to_string(result.size) + " bytes in " +
                     std::to_string(result.parts) + (result.parts == 1 ? " part).\n\n" : " parts).\n\n"));
    } catch (const FileError& error) {
        say(out, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
    say(out, "Decoding successful!\n");
    return exitCode::success;
}

// Without options: a file that holds 7plus parts is decoded, any other file encoded.
int decodeOrEncode(const Arguments& arguments, const Printer& out, const Printer& errors) {
    const std::string& name = arguments.fileName;
    std::optional<std::string> hostPath = hostPathOf(name);
    std::string extension = extensionOf(baseNameOf(name));
    if (isRegularFile(hostPath)) {
        // The names the 7plus programs decode by; any other file only when it holds parts.
        if (!extension.starts_with("7pl") && extension != "p01" && !holdsSevenplusParts(*hostPath))
            return encodeFile(arguments, out, errors);
        // Parts found in a file of any other extension are taken from that one file, with no
        // search for neighbours.
        if (!isPartFileExtension(extension)) return decodeParts(name, {*hostPath, std::nullopt, 0}, out);
        // Cannot throw, since isPartFileExtension has made sure of two hex digits: "p1f" gives 31.
        unsigned firstPart = static_cast<unsigned>(std::stoul(extension.substr(1), nullptr, 16));
        // The prefix keeps the name as it was typed, less its two digits: "LOG.P1F" gives "LOG.P".
        return decodeParts(name, {*hostPath, name.substr(0, name.size() - 2), firstPart}, out);
    }
    // Extensions are tried only on a name that has none, and .7pl comes before .p01 when both
    // files exist.
    if (baseNameOf(name).find('.') == std::string_view::npos) {
        if (std::optional<std::string> single = hostPathOf(name + ".7pl"); isRegularFile(single)) {
            return decodeParts(name, {*single, std::nullopt, 0}, out);
        }
        if (std::optional<std::string> first = hostPathOf(name + ".p01"); isRegularFile(first)) {
            return decodeParts(name, {*first, name + ".p", 1}, out);
        }
        say(errors, "\a\n'" + name + ".7pl or " + name + ".p01': Can't open. Break.\n");
        return exitCode::cannotOpen;
    }
    say(errors, "\a'" + name + "' not found. Break.\n");
    return exitCode::cannotOpen;
}

}  // namespace

int runSevenplus(const std::vector<std::string>& words, const Printer& out, const Printer& errors) {
    // Printed before parsing, so that the banner also stands above a usage message.
    say(out, "\n" + std::string(banner) + "\n");
    Arguments arguments;
    try {
        arguments = parseArguments(words);
    } catch (const UsageError& error) {
        say(errors, "\a" + std::string(error.what()) +
                     " Break.\n\nUse: 7plus FILE [-s LINES | -sb BYTES | -sp PARTS] [-tb [TEMPLATE]] [-j] [-k]\n"
                     "     7plus FILE SAME-SPLIT-OPTIONS -r PARTS     (writes only those parts again)\n"
                     "     7plus FILE     (decodes FILE when it holds 7plus parts)\n"
                     "     7plus FILE -x [TEXT]     (extracts 7plus files from a mail capture)\n");
        return exitCode::failed;
    }
    for (const std::string& notice : arguments.notices) say(out, notice + "\n");
    // A `.x` name is a capture, unless the options ask for it to be encoded as the batch does.
    if (arguments.extract || (!arguments.asksForEncoding() && isCaptureName(baseNameOf(arguments.fileName))))
        return extractFromCapture(arguments.fileName, arguments.secondName, out);
    // Encoding options lead straight to encodeFile, even for a file that holds parts; the file's
    // name and content decide only when no such option is given.
    return arguments.asksForEncoding() ? encodeFile(arguments, out, errors) : decodeOrEncode(arguments, out, errors);
}

// For callers with a single output: messages and errors then appear in the order in which they
// arise.
int runSevenplus(const std::vector<std::string>& words, const Printer& out) { return runSevenplus(words, out, out); }

}  // namespace kwikup::sevenplus
