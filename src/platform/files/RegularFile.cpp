/*
 * Opens, reads and examines host files by path, keeping apart regular files and everything else.
 * Reading goes through openRegularFileForReading, which checks the kind of file both before and
 * after opening it. The other functions only ask the host for the status of a path and open
 * nothing.
 */
#include "platform/files/RegularFile.h"

#include "platform/OwnedDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

bool refusedAsNoRegularFile(const struct stat& status) {
    if (S_ISREG(status.st_mode)) return false;
    // Set only on a refusal, for callers that turn errno into a failure number.
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return true;
}

}  // namespace

int openRegularFileForReading(const std::string& hostPath) {
    struct stat status {};
    if (::stat(hostPath.c_str(), &status) != 0 || refusedAsNoRegularFile(status)) return -1;
    // Without blocking, in case something else has come to stand at the name meanwhile.
    int handle;
    do {
        handle = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) return -1;
    // The name may have changed hands since the first check, so this one asks about the file
    // actually opened.
    if (::fstat(handle, &status) != 0 || refusedAsNoRegularFile(status)) {
        // close may overwrite errno, which the caller is to see.
        const int error = errno;
        ::close(handle);
        errno = error;
        return -1;
    }
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return handle;
}

bool hostEntryExists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::optional<std::string> irregularEntryKind(const std::string& hostPath) {
    struct stat status {};
    if (::stat(hostPath.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return std::nullopt;
    if (S_ISDIR(status.st_mode)) return "a directory";
    if (S_ISFIFO(status.st_mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(status.st_mode)) return "a socket";
    return "a device";
}

bool sameHostFile(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat other {};
    // Inode numbers are unique only within one device, so both must agree. A path that cannot be
    // examined equals nothing, not even itself.
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

std::optional<std::uint64_t> regularFileSize(const std::string& hostPath) {
    struct stat status {};
    if (::stat(hostPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> readRegularFile(const std::string& hostPath, std::size_t limit) {
    OwnedDescriptor file(openRegularFileForReading(hostPath));
    if (file.get() < 0) return std::nullopt;
    std::string content;
    char block[1 << 16];
    // Content of exactly `limit` bytes leads to one more read, which tells a full file from a
    // longer one. With a limit of 100000 and full blocks of 65536, reading stops at 131072.
    while (content.size() <= limit) {
        const ssize_t got = ::read(file.get(), block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        content.append(block, static_cast<std::size_t>(got));
    }
    return content;
}

}  // namespace kwikup
