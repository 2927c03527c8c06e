#include "record/RecordFile.h"

#include "platform/OwnedDescriptor.h"
#include "platform/WholeWrite.h"
#include "platform/files/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

// Whether the record's last byte ends a line; an entry cut short by an earlier crash must
// not run into the next one.
bool endsWithLineEnd(int descriptor, off_t size) {
    if (size == 0) return true;
    char last = '\n';
    return ::pread(descriptor, &last, 1, size - 1) == 1 && last == '\n';
}

}  // namespace

bool readUploadRecord(const std::string& path, std::vector<RecordEntry>& entries) {
    entries.clear();
    OwnedDescriptor file(openRegularFileForReading(path));
    if (file.get() < 0) return errno == ENOENT;
    std::string text;
    char block[8192];
    for (;;) {
        const ssize_t got = ::read(file.get(), block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        text.append(block, static_cast<std::size_t>(got));
    }
    entries = parseUploadRecord(text);
    return true;
}

bool appendRecordEntry(const std::string& path, const RecordEntry& entry) {
    OwnedDescriptor file(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (file.get() < 0) return false;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    std::string line = endsWithLineEnd(file.get(), status.st_size) ? "" : "\n";
    line += formatRecordEntry(entry);
    line += '\n';
    if (!writeWhole(file.get(), line)) return false;
    return ::fsync(file.get()) == 0;
}

}  // namespace kwikup
