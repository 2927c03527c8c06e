/*
 * Keeps the upload record on disk: reading loads the whole file and hands it to parseUploadRecord,
 * and appending adds one formatted line and syncs it.
 */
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
    // An empty record has no last byte to look at. A failed read counts as a missing line end,
    // which costs only a blank line that parseUploadRecord skips.
    if (size == 0) return true;
    char last = '\n';
    return ::pread(descriptor, &last, 1, size - 1) == 1 && last == '\n';
}

}  // namespace

bool readUploadRecord(const std::string& path, std::vector<RecordEntry>& entries) {
    entries.clear();
    const std::optional<std::string> text = readRegularFile(path);
    if (!text) return errno == ENOENT;
    entries = parseUploadRecord(*text);
    return true;
}

bool appendRecordEntry(const std::string& path, const RecordEntry& entry) {
    // Open for reading too, since endsWithLineEnd looks at the last byte; O_APPEND still puts the
    // write at the end.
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
