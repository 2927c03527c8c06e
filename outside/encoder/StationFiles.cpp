/*
 * Carries the file and text work of a run: printing, mapping DOS names to host paths, reading
 * whole files and writing new ones. Output is collected in a PendingFile and gets its final name
 * only at commit, so a failed write throws before that name is taken. Failures to create, write or
 * commit surface as FileError with the path in the text, while lookups and reads answer with an
 * empty optional instead.
 */
#include "StationFiles.h"

#include "Sevenplus.h"
#include "platform/LetterCase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace kwikup::sevenplus {

namespace {

ReplacementFile fileBeside(const std::string& finalPath) {
    try {
        return ReplacementFile(finalPath);
    } catch (const std::system_error& error) {
        throw FileError("Can't create '" + finalPath + "': " + error.code().message());
    }
}

std::string withCrLf(std::string_view text) {
    std::string converted;
    // The extra thirty-second is only an estimate of one line break per 32 characters; shorter
    // lines merely cause a reallocation.
    converted.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        // Each '\n' gains a '\r' even if one precedes it, so the text must come in with bare '\n'
        // line ends.
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

}  // namespace

void say(std::ostream& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        out.write(text.data() + start, static_cast<std::streamsize>(end - start));
        out.write(lineEnd.data(), static_cast<std::streamsize>(lineEnd.size()));
        start = end + 1;
    }
    // What follows the last '\n' goes out without a line end, so a message can be continued by the
    // next call.
    out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
}

std::string shownName(std::string_view name) {
    std::string shown;
    for (char c : name) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and all
        // count as below 0x20. Byte 0x1B is shown as \x1B, while 0xE4 passes unchanged.
        auto byte = static_cast<unsigned char>(c);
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
        return resolveDosName(dosName);
    } catch (const BadDosName&) {
        return std::nullopt;
    }
}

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
            place = parseDosName(directory.back() == '\\' || directory.back() == '/'
                                     ? directory.substr(0, directory.size() - 1)
                                     : directory);
        } catch (const BadDosName&) {
            place = DosName{};
        }
        // Stripping the separator from a lone "\" leaves nothing to parse, so the root has to be
        // marked here.
        if (directory == "\\" || directory == "/") place.fromRoot = true;
    }
    // The name joins as one finished component and is not parsed as a DOS path.
    place.components.push_back(name);
    return findHostPath(place);
}

std::optional<std::string> readWholeFile(const std::string& hostPath) {
    // Checked before opening, since opening a FIFO could block. An empty file yields an empty
    // string, not nullopt.
    if (!regularFileStatus(hostPath)) return std::nullopt;
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return content;
}

std::string extensionOf(std::string_view baseName) {
    std::size_t dot = baseName.rfind('.');
    return dot == std::string_view::npos ? std::string() : lowerCased(baseName.substr(dot + 1));
}

void setModificationTime(const std::string& hostPath, std::uint32_t timestamp) {
    // The timestamp is packed in DOS form: years from 1980 in the top 7 bits, seconds halved in
    // the lowest 5. A year field of 40 gives 2020, a seconds field of 29 gives 58. Zero means no
    // time, and the file keeps its own.
    if (timestamp == 0) return;
    std::tm local{};
    local.tm_year = static_cast<int>(timestamp >> 25) + 1980 - 1900;
    local.tm_mon = static_cast<int>(timestamp >> 21 & 0xF) - 1;
    local.tm_mday = static_cast<int>(timestamp >> 16 & 0x1F);
    local.tm_hour = static_cast<int>(timestamp >> 11 & 0x1F);
    local.tm_min = static_cast<int>(timestamp >> 5 & 0x3F);
    local.tm_sec = static_cast<int>(timestamp & 0x1F) * 2;
    local.tm_isdst = -1;
    // Must come before mktime, which would quietly roll such fields over into another date instead
    // of failing.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 || local.tm_min > 59) return;
    std::time_t when = std::mktime(&local);
    if (when == -1) return;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, hostPath.c_str(), times, 0);
}

// The parameter has been moved from by the time file is built, hence this->finalPath; the member
// must be declared before file.
PendingFile::PendingFile(std::string finalPath) : finalPath(std::move(finalPath)), file(fileBeside(this->finalPath)) {}

void PendingFile::write(std::string_view bytes) {
    // Appends after earlier write calls only; writeAt and resize leave this position alone.
    writeAt(bytes, written);
    written += bytes.size();
}

void PendingFile::writeAt(std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        // pwrite may take fewer bytes than asked, so the loop goes on with the rest at the
        // advanced offset.
        ssize_t count = ::pwrite(file.descriptor(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) throw FileError("Write error on '" + finalPath + "': " + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(count));
        offset += static_cast<std::uint64_t>(count);
    }
}

void PendingFile::resize(std::uint64_t size) {
    if (::ftruncate(file.descriptor(), static_cast<off_t>(size)) != 0)
        throw FileError("Write error on '" + finalPath + "': " + std::strerror(errno));
}

void PendingFile::close() {
    try {
        file.close();
    } catch (const std::system_error& error) {
        throw FileError("Write error on '" + finalPath + "': " + error.code().message());
    }
}

void PendingFile::commitAs(const std::string& path) {
    // Set first so that an error names the path actually attempted.
    finalPath = path;
    try {
        file.takePlaceOf(finalPath);
    } catch (const std::system_error& error) {
        throw FileError("Can't write '" + finalPath + "': " + error.code().message());
    }
}

void writeTextFile(const std::string& hostPath, std::string_view text) { writeBinaryFile(hostPath, withCrLf(text)); }

void writeBinaryFile(const std::string& hostPath, std::string_view bytes) {
    PendingFile file(hostPath);
    file.write(bytes);
    // Closing before the commit lets a late write error throw while the final name is still
    // untouched.
    file.close();
    file.commit();
}

}  // namespace kwikup::sevenplus
