#include "files/TextFile.h"

#include "ground/FailureMessages.h"
#include "ground/RunFailure.h"
#include "platform/files/DosPath.h"
#include "platform/files/RegularFile.h"
#include "platform/files/ReplacementFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace kwikup {


namespace {

constexpr char endOfData = 26;  // Ctrl-Z

std::string resolveName(std::string_view name, const char* operation) {
    try {
        return resolveDosName(name);
    } catch (const BadDosName& bad) {
        throw RunFailure(bad.failureNumber, operation);
    } catch (const std::bad_alloc&) {
        throw RunFailure(failure::outOfMemory, operation);
    }
}

// Refuses what may not be replaced by a file to be written: a read-only file keeps its
// refusal, and a directory, a FIFO or a device is no file to write. A link is replaced.
// Gives whether something stands at the name, which the new file is to replace.
bool checkReplaceable(const std::string& path, const char* operation) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return false;
        throw RunFailure(failureNumberOfRefusal(errno, HostRequest::openForWriting, path), operation);
    }
    if (S_ISLNK(status.st_mode)) return true;
    if (!S_ISREG(status.st_mode)) throw RunFailure(failure::pathFileAccessError, operation);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        throw RunFailure(failureNumberOfRefusal(errno, HostRequest::openForWriting, path), operation);
    }
    return true;
}

std::uint16_t transferFailureNumber(int error, const std::string& path) {
    return failureNumberOfRefusal(error, HostRequest::transfer, path);
}

void appendToLine(std::string& line, char c, const char* operation) {
    if (line.size() == TextFile::longestLine) throw RunFailure(failure::illegalFunctionCall, operation);
    line += c;
}

}  // namespace

TextFile::~TextFile() {
    if (isOpen()) closeHandle();
}

void TextFile::openForInput(std::string_view name) { openFile(name, Mode::input, "openForInput"); }

void TextFile::openForOutput(std::string_view name) { openFile(name, Mode::output, "openForOutput"); }

void TextFile::openFile(std::string_view name, Mode openMode, const char* operation) {
    if (isOpen()) throw RunFailure(failure::fileAlreadyOpen, operation);
    std::string path = resolveName(name, operation);
    int opened;
    if (openMode == Mode::input) {
        // A directory is refused access (75), anything else that is no regular file is not
        // found (53).
        replacesOld = false;
        opened = openRegularFileForReading(path);
        if (opened < 0) throw RunFailure(failureNumberOfRefusal(errno, HostRequest::openForReading, path), operation);
    } else {
        replacesOld = checkReplaceable(path, operation);
        try {
            replacement = std::make_unique<ReplacementFile>(path);
        } catch (const std::system_error& refusal) {
            throw RunFailure(failureNumberOfRefusal(refusal.code().value(), HostRequest::createFile, path), operation);
        } catch (const std::bad_alloc&) {
            throw RunFailure(failure::outOfMemory, operation);
        }
        opened = replacement->descriptor();
    }
    mode = openMode;
    handle = opened;
    hostPath = std::move(path);
    blockCount = 0;
    blockPosition = 0;
    dataLeft = openMode == Mode::input;
    cutPending = openMode == Mode::output;
}

void TextFile::requireMode(Mode required, const char* operation) const {
    if (!isOpen()) throw RunFailure(failure::badFileNameOrNumber, operation);
    if (mode != required) throw RunFailure(failure::badFileMode, operation);
}

std::string TextFile::readTextLine() {
    constexpr const char* operation = "readTextLine";
    requireMode(Mode::input, operation);
    if (peekByte(operation) < 0) throw RunFailure(failure::inputPastEndOfFile, operation);
    std::string line;
    try {
        for (int c = takeByte(operation); c >= 0; c = takeByte(operation)) {
            if (c == '\r') {
                if (peekByte(operation) == '\n') ++blockPosition;
                break;
            }
            if (c == '\0') continue;
            appendToLine(line, static_cast<char>(c), operation);
            // A CR straight after a lone LF belongs to the line rather than ending it.
            if (c == '\n' && peekByte(operation) == '\r') {
                ++blockPosition;
                appendToLine(line, '\r', operation);
            }
        }
    } catch (const std::bad_alloc&) {
        throw RunFailure(failure::outOfStringSpace, operation);
    }
    return line;
}

int TextFile::peekByte(const char* operation) {
    if (!dataLeft) return -1;
    if (blockPosition == blockCount) {
        ssize_t count;
        do {
            count = ::read(handle, block.data(), blockSize);
        } while (count < 0 && errno == EINTR);
        if (count < 0) throw RunFailure(transferFailureNumber(errno, hostPath), operation);
        blockCount = static_cast<std::size_t>(count);
        blockPosition = 0;
        if (count == 0) {
            dataLeft = false;
            return -1;
        }
    }
    char c = block[blockPosition];
    if (c == endOfData) {
        dataLeft = false;
        return -1;
    }
    return static_cast<unsigned char>(c);
}

int TextFile::takeByte(const char* operation) {
    int c = peekByte(operation);
    if (c >= 0) ++blockPosition;
    return c;
}

void TextFile::writeText(std::string_view text) {
    constexpr const char* operation = "writeText";
    requireMode(Mode::output, operation);
    putBytes(text, operation);
}

void TextFile::writeTextLine(std::string_view text) {
    constexpr const char* operation = "writeTextLine";
    requireMode(Mode::output, operation);
    putBytes(text, operation);
    putBytes("\r\n", operation);
}

void TextFile::putBytes(std::string_view bytes, const char* operation) {
    while (!bytes.empty()) {
        if (blockCount == blockSize) writeBlock(operation);
        std::size_t count = std::min(bytes.size(), blockSize - blockCount);
        std::memcpy(block.data() + blockCount, bytes.data(), count);
        blockCount += count;
        bytes.remove_prefix(count);
    }
}

void TextFile::writeBlock(const char* operation) {
    // A new file takes its place at the name with its first block; one that replaces an
    // older file does so only when it is complete (closeAll), so that a write that fails
    // leaves the old file whole. A refused cut is tried again with the next block.
    if (cutPending && !replacesOld) {
        try {
            replacement->renameOnto(hostPath);
        } catch (const std::system_error& refusal) {
            throw RunFailure(failureNumberOfRefusal(refusal.code().value(), HostRequest::createFile, hostPath),
                             operation);
        }
        cutPending = false;
    }
    std::size_t count = std::exchange(blockCount, 0);
    std::size_t written = 0;
    while (written < count) {
        ssize_t result = ::write(handle, block.data() + written, count - written);
        if (result > 0) {
            written += static_cast<std::size_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR) continue;
        // A disk without room for the rest of the block is full.
        failWrite(result == 0 ? failure::diskFull : transferFailureNumber(errno, hostPath), operation);
    }
}

void TextFile::failWrite(std::uint16_t number, const char* operation) {
    // A new file that already stands at its name goes, so that no husk of it is left; an
    // older one that it was to replace is still whole.
    const bool placed = !replacesOld && !cutPending;
    closeHandle();
    if (placed) ::unlink(hostPath.c_str());
    throw RunFailure(number, operation);
}

int TextFile::closeHandle() {
    int closing = std::exchange(handle, -1);
    blockCount = 0;
    blockPosition = 0;
    dataLeft = false;
    cutPending = false;
    int error = 0;
    if (replacement) {
        try {
            replacement->close();
        } catch (const std::system_error& refusal) {
            error = refusal.code().value();
        }
        // A file that never took the old one's place goes.
        replacement.reset();
    } else if (::close(closing) != 0) {
        error = errno;
    }
    // The host frees the handle even when close is interrupted, so that is no failure.
    return error == EINTR ? 0 : error;
}

void TextFile::closeAll() {
    constexpr const char* operation = "closeAll";
    if (!isOpen()) return;
    if (mode == Mode::output) {
        // A last block that fails leaves the file closed all the same.
        struct ClosedOnFailure {
            TextFile& file;
            int failuresBefore = std::uncaught_exceptions();
            ~ClosedOnFailure() {
                if (std::uncaught_exceptions() > failuresBefore && file.isOpen()) file.closeHandle();
            }
        } closedOnFailure{*this};
        writeBlock(operation);
        if (cutPending) {
            try {
                replacement->takePlaceOf(hostPath);
            } catch (const std::system_error& refusal) {
                const int error = refusal.code().value();
                closeHandle();
                throw RunFailure(failureNumberOfRefusal(error, HostRequest::transfer, hostPath), operation);
            }
        }
    }
    if (mode == Mode::output) {
        // A close that fails may have lost what the file held.
        if (int error = closeHandle()) {
            if (!replacesOld) ::unlink(hostPath.c_str());
            throw RunFailure(transferFailureNumber(error, hostPath), operation);
        }
        return;
    }
    if (int error = closeHandle()) throw RunFailure(transferFailureNumber(error, hostPath), operation);
}

void replaceFile(std::string_view replacement, std::string_view name) {
    constexpr const char* operation = "replaceFile";
    const std::string from = resolveName(replacement, operation);
    const std::string to = resolveName(name, operation);
    struct stat made {};
    if (::lstat(from.c_str(), &made) != 0 || !S_ISREG(made.st_mode)) throw RunFailure(failure::fileNotFound, operation);
    // The old file's permission to be written still counts, and its mode and group carry over.
    checkReplaceable(to, operation);
    try {
        renameReplacing(from, to);
    } catch (const std::system_error& refusal) {
        throw RunFailure(failureNumberOfRefusal(refusal.code().value(), HostRequest::createFile, to), operation);
    }
}

void removeFileQuietly(std::string_view name) noexcept {
    try {
        ::unlink(resolveDosName(name).c_str());
    } catch (...) {
    }
}

TextFile& textFile() {
    static TextFile theFile;
    return theFile;
}

}  // namespace kwikup
