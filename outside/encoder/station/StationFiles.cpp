/*
 * Gives the station its file access: it maps DOS names to host paths, reads regular files and
 * writes output that takes its final name at the end. PendingFile gathers bytes in one buffer for
 * a single unbroken stretch of the file, and writes it out when a write lands elsewhere, the
 * buffer is full or the file itself must be looked at or changed. Closing comes before putting the
 * file in place, so a failed write shows up before the final name is touched. Failures on output
 * files are thrown as FileError with the path in the message.
 */
#include "station/StationFiles.h"

#include "format/Sevenplus.h"
#include "station/ReceivedNames.h"
#include "platform/LetterCase.h"
#include "platform/files/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace kwikup::sevenplus {

namespace {

// What an output file gathers before it is written: few writes, little memory.
constexpr std::size_t writeChunk = 1 << 16;

// Turns the system error into a FileError here, because the constructor of PendingFile calls this
// while it sets up its members.
ReplacementFile fileBeside(const std::string& finalPath) {
    try {
        return ReplacementFile(finalPath);
    } catch (const std::system_error& error) {
        throw FileError("Can't create '" + finalPath + "': " + error.code().message());
    }
}

}  // namespace

// Expects bare LF line ends. Text that already has CR LF would get a second CR.
std::string withCrLf(std::string_view text) {
    std::string converted;
    converted.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

void say(const Printer& out, std::string_view text) { out(withCrLf(text)); }

std::string shownName(std::string_view name) {
    std::string shown;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // Control bytes, 0x80 to 0x9F among them, are shown as their number, so a name holding an
        // escape byte prints \x1B instead of steering the terminal.
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::optional<std::string> hostPathOf(std::string_view dosName) {
    try {
        return resolveFileName(dosName);
    } catch (const BadDosName&) {
        return std::nullopt;
    }
}

// A name that does not resolve as a DOS name may still be used as it stands if it is a plain file
// name, and then lies in the current directory.
std::optional<std::string> outputPathOf(std::string_view name) {
    if (std::optional<std::string> path = hostPathOf(name)) return path;
    if (isPlainFileName(name)) return std::string(name);
    return std::nullopt;
}

// Follows symbolic links, so a link to a regular file counts as one. A failed stat, whatever its
// cause, gives nothing.
std::optional<struct stat> regularFileStatus(const std::string& hostPath) {
    struct stat status {};
    if (::stat(hostPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return status;
}

bool isRegularFile(const std::optional<std::string>& hostPath) { return hostPath && regularFileStatus(*hostPath); }

std::string pathIn(std::string_view directory, const std::string& name) {
    DosName place;
    if (!directory.empty()) {
        try {
            // One separator at the end is dropped before parsing.
            place = parseDosName(directory.back() == '\\' || directory.back() == '/'
                                     ? directory.substr(0, directory.size() - 1)
                                     : directory);
        } catch (const BadDosName&) {
            place = DosName{};
        }
        // For a lone separator nothing is left to parse, so the root is marked by hand. This must
        // come after the catch, which resets place.
        if (directory == "\\" || directory == "/") place.fromRoot = true;
    }
    // The name is added as one component and does not go through parseDosName.
    place.components.push_back(name);
    return findHostPath(place);
}

// Gives at most readChunk bytes. A file that can't be opened or read looks the same as an empty
// one.
std::string startOfFile(const std::string& hostPath) {
    InputFile in(hostPath);
    if (!in.isOpen()) return {};
    std::string start(readChunk, '\0');
    start.resize(in.read(start.data(), start.size()).value_or(0));
    return start;
}

std::optional<std::string> readWholeFile(const std::string& hostPath) {
    if (!regularFileStatus(hostPath)) return std::nullopt;
    InputFile in(hostPath);
    if (!in.isOpen()) return std::nullopt;
    std::string content;
    bool read = readInChunks(in, [&](std::string_view chunk) {
        content += chunk;
        return true;
    });
    // A read error gives nothing instead of the part read so far, so an empty string means an
    // empty file.
    if (!read) return std::nullopt;
    return content;
}

// Lower case and without the dot: a.tar.GZ gives gz. A name without a dot, or with one at its end,
// gives an empty string.
std::string extensionOf(std::string_view baseName) {
    std::size_t dot = baseName.rfind('.');
    return dot == std::string_view::npos ? std::string() : lowerCased(baseName.substr(dot + 1));
}

// Unpacks a DOS date and time, read as local time. Zero means no time is known and leaves the file
// alone.
void setModificationTime(const std::string& hostPath, std::uint32_t timestamp) {
    if (timestamp == 0) return;
    std::tm local{};
    // The year is counted from 1980, but tm_year from 1900: a field of 20 means 2000 and gives
    // 100.
    local.tm_year = static_cast<int>(timestamp >> 25) + 1980 - 1900;
    local.tm_mon = static_cast<int>(timestamp >> 21 & 0xF) - 1;
    local.tm_mday = static_cast<int>(timestamp >> 16 & 0x1F);
    local.tm_hour = static_cast<int>(timestamp >> 11 & 0x1F);
    local.tm_min = static_cast<int>(timestamp >> 5 & 0x3F);
    // Seconds are stored in steps of two, so a field of 29 means 58.
    local.tm_sec = static_cast<int>(timestamp & 0x1F) * 2;
    // Lets mktime find out whether summer time applies.
    local.tm_isdst = -1;
    // Refuses fields that name no month, day or time. Seconds above 59 and a day past the end of a
    // short month pass, and mktime carries them over.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 || local.tm_min > 59) return;
    std::time_t when = std::mktime(&local);
    if (when == -1) return;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, hostPath.c_str(), times, 0);
}

InputFile::InputFile(const std::string& hostPath) : handle(openRegularFileForReading(hostPath)) {}

// A handle below 0 stands for a file that was not opened.
InputFile::~InputFile() {
    if (handle >= 0) ::close(handle);
}

// Goes on after short reads, so fewer bytes than asked for mean the end of the file. An error
// gives nothing, even if some bytes have arrived.
std::optional<std::size_t> InputFile::read(char* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = ::read(handle, into + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// The parameter has been moved from, so the file is made from the member. That needs finalPath to
// be declared before file in the class.
PendingFile::PendingFile(std::string finalPath) : finalPath(std::move(finalPath)), file(fileBeside(this->finalPath)) {}

// Appends after what write itself has put out; writeAt does not move that position.
void PendingFile::write(std::string_view bytes) {
    writeAt(bytes, written);
    written += bytes.size();
}

void PendingFile::writeAt(std::string_view bytes, std::uint64_t offset) {
    // The buffer holds one stretch from gatheredAt on. With 60000 bytes in it, 6000 more would
    // pass 65536, so the 60000 go out first.
    if (offset != gatheredAt + gathered.size() || gathered.size() + bytes.size() > writeChunk) {
        flush();
        gatheredAt = offset;
    }
    // The buffer is empty here, as a piece this large would have flushed whatever it held. Writing
    // directly saves a copy.
    if (bytes.size() >= writeChunk) {
        writeThrough(bytes, offset);
        gatheredAt = offset + bytes.size();
        return;
    }
    if (gathered.capacity() < writeChunk) gathered.reserve(writeChunk);
    gathered += bytes;
}

bool PendingFile::holdsAt(std::string_view bytes, std::uint64_t offset) {
    // Bytes wholly in the buffer are compared there. The offset is tested first because the
    // subtraction is unsigned and would wrap.
    if (offset >= gatheredAt && offset - gatheredAt + bytes.size() <= gathered.size())
        return std::string_view(gathered).substr(static_cast<std::size_t>(offset - gatheredAt), bytes.size()) == bytes;
    // The read below sees just what has reached the file.
    flush();
    std::string there(bytes.size(), '\0');
    ssize_t got = ::pread(file.descriptor(), there.data(), there.size(), static_cast<off_t>(offset));
    if (got < 0) throw FileError("Read error on '" + finalPath + "': " + std::strerror(errno));
    // A stretch that runs past the end of the file does not match.
    return static_cast<std::size_t>(got) == bytes.size() && there == bytes;
}

void PendingFile::resize(std::uint64_t size) {
    // Gathered bytes must go out before the cut, or a later flush could make the file longer
    // again.
    flush();
    if (::ftruncate(file.descriptor(), static_cast<off_t>(size)) != 0)
        throw FileError("Write error on '" + finalPath + "': " + std::strerror(errno));
}

void PendingFile::close() {
    flush();
    // A run that writes many files keeps them all until it puts them in place: a closed one
    // gives its buffer back.
    std::string().swap(gathered);
    try {
        file.close();
    } catch (const std::system_error& error) {
        throw FileError("Write error on '" + finalPath + "': " + error.code().message());
    }
}

void PendingFile::commitAs(const std::string& path) {
    close();
    // Changed before the move, so that an error names the new path.
    finalPath = path;
    try {
        file.takePlaceOf(finalPath);
    } catch (const std::system_error& error) {
        throw FileError("Can't write '" + finalPath + "': " + error.code().message());
    }
}

// Moves gatheredAt on by what went out, so the next write in sequence still joins up. With an
// empty buffer nothing happens.
void PendingFile::flush() {
    writeThrough(gathered, gatheredAt);
    gatheredAt += gathered.size();
    gathered.clear();
}

// pwrite may take just a part, so the rest is tried again from where it stopped. A count of 0 is
// an error too, since the loop would otherwise not end.
void PendingFile::writeThrough(std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        ssize_t count = ::pwrite(file.descriptor(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) throw FileError("Write error on '" + finalPath + "': " + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(count));
        offset += static_cast<std::uint64_t>(count);
    }
}

void writeTextFile(const std::string& hostPath, std::string_view text) { writeBinaryFile(hostPath, withCrLf(text)); }

// The commit comes last, once the bytes are written and the file is closed without an error.
void writeBinaryFile(const std::string& hostPath, std::string_view bytes) {
    PendingFile file(hostPath);
    file.write(bytes);
    file.close();
    file.commit();
}

}  // namespace kwikup::sevenplus
