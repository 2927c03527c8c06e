// The file side of extraction: reading the capture, and putting each block in its file.

#include "decoding/Decoder.h"
#include "extraction/Extraction.h"
#include "format/Sevenplus.h"
#include "station/ReceivedNames.h"
#include "station/StationFiles.h"
#include "platform/LetterCase.h"
#include "platform/files/DosPath.h"
#include "platform/files/RegularFile.h"
#include "platform/files/ReplacementFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kwikup::sevenplus {

namespace {

std::string paddedName(const std::string& name) {
    char row[32];
    std::snprintf(row, sizeof row, "%-12s ", name.c_str());
    return row;
}

std::string rightAligned(std::uint64_t value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%*llu", width, static_cast<unsigned long long>(value));
    return text;
}

std::string counts(std::uint64_t bytes, unsigned lines) {
    return rightAligned(bytes, 6) + " " + rightAligned(lines, 5);
}

// The host file of a name in the current directory: an existing one whatever its letter
// case, otherwise the name as spelled.
std::string hostPathOf(const std::string& name) { return pathIn("", name); }

// Whether a part file holds its header and, after it, its stop line: a copy that came whole.
bool isWholePart(const std::string& hostPath) {
    InputFile in(hostPath);
    if (!in.isOpen()) return false;
    LineSplitter splitter;
    bool header = false;
    bool whole = false;
    auto onLine = [&](std::string_view line) {
        header = header || isHeaderLine(line);
        whole = whole || (header && isStopLine(line));
    };
    readInChunks(in, [&](std::string_view chunk) {
        splitter.take(chunk, onLine);
        return !whole;
    });
    splitter.finish(onLine);
    return whole;
}

// One block being extracted: written beside its place and put there when it ends, so that
// no file is ever left half written.
struct OpenBlock {
    BlockKind kind = BlockKind::part;
    std::string name;
    std::string hostPath;
    std::unique_ptr<ReplacementFile> file;
    // An existing entry of the name may be replaced.
    bool mayReplace = false;
    std::string buffered;
    std::uint64_t bytes = 0;
    unsigned lines = 0;

    void write(std::string_view piece) {
        bytes += piece.size();
        ++lines;
        if (piece.ends_with('\n')) {
            buffered += piece.substr(0, piece.size() - 1);
            buffered += lineEnd;
        } else {
            buffered += piece;
        }
        if (buffered.size() >= readChunk) flush();
    }

    void flush() {
        std::string_view rest = buffered;
        while (!rest.empty()) {
            ssize_t count = ::write(file->descriptor(), rest.data(), rest.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) throw FileError("Write error on '" + name + "': " + std::strerror(errno));
            rest.remove_prefix(static_cast<std::size_t>(count));
        }
        buffered.clear();
    }
};

// The name a block is written under, and the host file of that name.
struct BlockName {
    std::string name;
    std::string hostPath;
    // The block may replace a file of that name.
    bool replaces = false;
};

// Whether a file of this name is one that the 7plus programs write beside a received file:
// parts (`.7pl`, `.p01` ...), a partial output and its index (`.7mf`, `.7ix`), reports
// (`.err`, `.e01` ...), corrections (`.cor`, `.c01` ...), info files (`.inf`, `.i01` ...)
// and upload files (`.upl`). Only these does -y let a received block replace.
bool isSevenplusOutputName(std::string_view name) {
    const std::string extension = extensionOf(name);
    for (std::string_view own : {"7pl", "7mf", "7ix", "err", "cor", "inf", "upl"}) {
        if (extension == own) return true;
    }
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return extension.size() == 3 && std::string_view("peci").find(extension[0]) != std::string_view::npos &&
           isHex(extension[1]) && isHex(extension[2]);
}

class CaptureExtraction {
public:
    CaptureExtraction(const struct stat& capture, const std::optional<std::string>& filter, bool overwrite,
                      const Printer& out)
        : capture(capture),
          filter(filter ? std::optional<std::string>(lowerCased(*filter)) : std::nullopt),
          overwrite(overwrite),
          out(out) {}

    void takePiece(std::string_view piece) {
        if (startsBlock(piece)) {
            if (block) closeBlock(false);
            openBlock(piece);
            return;
        }
        if (!block) return;
        bool last = endsBlock(piece);
        // An info file holds only the text between its two marker lines.
        if (!last || block->kind != BlockKind::info) block->write(piece);
        if (last) closeBlock(true);
    }

    int finish() {
        if (block) closeBlock(false);
        if (opened) {
            say(out, "------------ ====== -----\n      Total: " + rightAligned(total, 6) + "\n\nAll done!\n");
        } else {
            say(out, filter ? "No matching files found....\n" : "No files found....\n");
        }
        return passedOver ? exitCode::notReplaced : exitCode::success;
    }

private:
    void openBlock(std::string_view piece) {
        std::optional<BlockStart> start = blockStartOf(piece);
        if (!start) return;
        if (filter && start->fileName.find(*filter) == std::string::npos) {
            say(out, paddedName(start->fileName) + "------ -----\n");
            return;
        }
        std::optional<BlockName> name = nameOfBlock(*start);
        if (!name) return;
        opened = true;
        say(out, paddedName(name->name));
        block = std::make_unique<OpenBlock>();
        block->kind = start->kind;
        block->name = name->name;
        block->hostPath = name->hostPath;
        block->mayReplace = name->replaces;
        try {
            block->file = std::make_unique<ReplacementFile>(block->hostPath);
        } catch (const std::system_error& error) {
            throw FileError("Can't create '" + name->name + "': " + error.code().message());
        }
        if (block->kind != BlockKind::info) block->write(piece);
    }

    // The name the block is written under, after the received-name rules: a part replaces
    // only the part of its name, an info file (without -y) and a report or correction file
    // take the next free numbered name when theirs is taken. Nothing, once said why, when the
    // block is not to be written.
    std::optional<BlockName> nameOfBlock(const BlockStart& start) {
        auto passOver = [&](const std::string& why) {
            say(out, paddedName(start.fileName) + "------ -----\n\a" + why + "\n");
            passedOver = true;
            return std::nullopt;
        };
        ReceivedName received = receivedNameOf(start.fileName);
        if (received.refused()) return passOver(nameNotice(received));
        if (received.changed()) say(out, "\a" + nameNotice(received) + "\n");
        BlockStart named{start.kind, received.name};
        std::string hostPath = hostPathOf(named.fileName);
        if (named.kind == BlockKind::part) {
            struct stat status {};
            if (::lstat(hostPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
                return passOver("'" + named.fileName + "' exists and is no file: not replaced.");
            return BlockName{named.fileName, hostPath, true};
        }
        if (named.kind == BlockKind::info && overwrite) {
            struct stat status {};
            const bool existing = ::lstat(hostPath.c_str(), &status) == 0;
            if (!existing || (S_ISREG(status.st_mode) && isSevenplusOutputName(named.fileName)))
                return BlockName{named.fileName, hostPath, true};
            say(out, "\a'" + named.fileName +
                         "' exists and is no file 7plus wrote: -y does not replace it, the block takes a numbered name.\n");
        }
        auto taken = [](const std::string& candidate) { return hostEntryExists(hostPathOf(candidate)); };
        std::optional<std::string> name = numberedName(named, taken);
        if (!name) return passOver("'" + named.fileName + "' and all its numbered copies exist: not extracted.");
        return BlockName{*name, hostPathOf(*name)};
    }

    // `whole`: the block ended with its stop piece rather than being cut off.
    void closeBlock(bool whole) {
        std::unique_ptr<OpenBlock> ending = std::move(block);
        std::string ended = whole ? "\n" : " -\n";
        struct stat status {};
        bool existing = ::lstat(ending->hostPath.c_str(), &status) == 0;
        if (existing && status.st_dev == capture.st_dev && status.st_ino == capture.st_ino) {
            say(out, "------ -----" + ended + "\a'" + ending->hostPath + "' is kept: it is the capture being read.\n");
            return;
        }
        if (existing && !ending->mayReplace) {
            say(out, "------ -----" + ended + "\a'" + ending->hostPath + "' has come meanwhile and is not replaced.\n");
            passedOver = true;
            return;
        }
        if (!whole && existing && ending->kind == BlockKind::part && isWholePart(ending->hostPath)) {
            say(out, "------ -----" + ended + "\a'" + ending->hostPath +
                         "' is kept: this copy is cut off, the one already there came whole.\n");
            return;
        }
        try {
            ending->flush();
            ending->file->close();
            if (existing) say(out, "\a\nExisting '" + ending->hostPath + "' overwritten with new file.\n");
            ending->file->takePlaceOf(ending->hostPath);
        } catch (const std::system_error& error) {
            throw FileError("Write error on '" + ending->name + "': " + error.code().message());
        }
        total += ending->bytes;
        say(out, counts(ending->bytes, ending->lines) + ended);
    }

    struct stat capture;
    std::optional<std::string> filter;
    bool overwrite;
    const Printer& out;
    std::unique_ptr<OpenBlock> block;
    bool opened = false;
    // A block was not written: its name was refused or taken.
    bool passedOver = false;
    std::uint64_t total = 0;
};

}  // namespace

int extractFromCapture(const std::string& fileName, const std::optional<std::string>& filter, bool overwrite,
                       const Printer& out, const Printer& errors) {
    say(out, "\n--------------------\n7PLUS file extractor\n--------------------\n");
    // A capture has whatever name the host gave it (cap.bash, log.html, a.b.c): the host's
    // name rules first, the DOS ones only for a name that is not there by them.
    const std::string hostPath = hostPathOf(std::string_view(fileName)).value_or("");
    struct stat status {};
    InputFile in(hostPath.empty() || ::stat(hostPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ? "" : hostPath);
    if (!in.isOpen()) {
        say(errors, "\a\n'" + fileName + "': Can't open. Break.\n");
        return exitCode::cannotOpen;
    }
    say(out, "\nScanning '" + fileName + "' for 7PLUS-files.\n\n");
    say(out, "File         Length Lines\n------------ ------ -----\n");

    CaptureExtraction extraction(status, filter, overwrite, out);
    PieceReader reader;
    auto onPiece = [&](std::string_view piece) { extraction.takePiece(piece); };
    try {
        bool read = readInChunks(in, [&](std::string_view chunk) {
            reader.take(chunk, onPiece);
            return true;
        });
        if (!read) throw FileError("Read error on '" + fileName + "'.");
        reader.finish(onPiece);
        return extraction.finish();
    } catch (const FileError& error) {
        say(errors, "\n\n\a" + std::string(error.what()) + " Break.\n");
        return exitCode::failed;
    }
}

}  // namespace kwikup::sevenplus
