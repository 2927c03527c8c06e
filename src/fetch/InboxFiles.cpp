/*
 * Chooses names for files in the inbox and writes fetched messages there so that they outlast a
 * crash. The naming functions touch no disk themselves: they ask the caller's `taken`, which
 * saveInboxMessage answers from the directory it writes to. Failures leave as std::system_error
 * built from errno.
 */
#include "fetch/InboxFiles.h"

#include "platform/LetterCase.h"
#include "platform/files/RegularFile.h"
#include "platform/WholeWrite.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// An extension that is `word`, or `letter` and two hexadecimal digits.
bool isNumbered(std::string_view extension, std::string_view word, char letter) {
    // Told by form alone, after lowering the case: with the letter 'p', "P0A" passes, "p1" (two
    // characters) and "pxy" do not.
    const std::string lower = lowerCased(extension);
    return lower == word || (lower.size() == 3 && lower[0] == letter && isHexDigit(lower[1]) && isHexDigit(lower[2]));
}

// Reads errno, so nothing that may change it can stand between the failed call and this one; a
// caller that finds the fault itself sets errno first.
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Syncing a file does not cover its entry in the directory; without this a crash could lose the
// new name though its bytes were written.
void syncDirectory(const std::string& directory) {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) fail(directory);
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    if (!synced) fail(directory);
}

}  // namespace

std::optional<std::string> inboxMessageName(std::uint64_t number, const std::function<bool(const std::string&)>& taken) {
    const std::string base = std::to_string(number);
    for (unsigned copy = 1; copy <= 1000; ++copy) {
        std::string name = copy == 1 ? base + ".msg" : base + "-" + std::to_string(copy) + ".msg";
        if (!taken(name)) return name;
    }
    return std::nullopt;
}

ReceivedFile receivedFileOf(std::string_view name) {
    // The last dot counts: "a.b.p01" has the stem "a.b".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {ReceivedKind::other, std::string(name)};
    const std::string_view extension = name.substr(dot + 1);
    ReceivedFile file{ReceivedKind::other, std::string(name.substr(0, dot))};
    if (isNumbered(extension, "7pl", 'p')) file.kind = ReceivedKind::part;
    if (isNumbered(extension, "err", 'e')) file.kind = ReceivedKind::report;
    if (isNumbered(extension, "cor", 'c')) file.kind = ReceivedKind::correction;
    return file;
}

std::optional<std::string> freeReceivedName(std::string_view name, const std::function<bool(const std::string&)>& taken) {
    if (!taken(std::string(name))) return std::string(name);
    const ReceivedFile file = receivedFileOf(name);
    if (file.kind == ReceivedKind::part) return std::nullopt;
    const char letter = file.kind == ReceivedKind::report ? 'e' : file.kind == ReceivedKind::correction ? 'c' : 'i';
    // The number is hexadecimal: with "foo.err" and "foo.e01" to "foo.e09" taken, the next is
    // "foo.e0a", the last "foo.eff". Other files lose their own extension: "foo.inf" becomes
    // "foo.i01".
    for (unsigned number = 1; number <= 0xFF; ++number) {
        char extension[8];
        std::snprintf(extension, sizeof extension, ".%c%02x", letter, number);
        std::string candidate = file.stem + extension;
        if (!taken(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string saveInboxMessage(const std::string& directory, std::uint64_t number, std::string_view text) {
    for (;;) {
        const std::optional<std::string> name =
            inboxMessageName(number, [&](const std::string& candidate) { return hostEntryExists(directory + "/" + candidate); });
        if (!name) {
            errno = EEXIST;
            fail(directory + "/" + std::to_string(number) + ".msg");
        }
        const std::string path = directory + "/" + *name;
        // Made new, so that nothing that stands there is followed or replaced; a name taken
        // meanwhile sends us on to the next.
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno == EEXIST) continue;
        if (descriptor < 0) fail(path);
        const bool written = writeWhole(descriptor, text) && ::fsync(descriptor) == 0;
        // Kept here because close and unlink may overwrite errno before it is reported.
        const int error = errno;
        ::close(descriptor);
        if (!written) {
            ::unlink(path.c_str());
            errno = error;
            fail(path);
        }
        syncDirectory(directory);
        return *name;
    }
}

std::string makeInbox(const std::string& stationDirectory) {
    const std::string path = stationDirectory + "/" + std::string(inboxDirectoryName);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail(path);
    // EEXIST does not say what stands there. lstat does not follow a link, so even a link to a
    // directory is refused.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) fail(path);
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        fail(path);
    }
    return path;
}

}  // namespace kwikup
