/*
 * Does the host file work behind the batch commands: testing, deleting, joining, opening for
 * output and reading. Names become host paths first, through findFiles where one may stand for
 * several files and through resolveFileName for a file to be made. New content goes into a
 * ReplacementFile that is renamed to its final name, while appending writes to the existing file.
 * Refused names and system errors are turned into a CommandFailure whose text is shown to the
 * user, except that fileExists just answers false for a refused name.
 */
#include "FileCommands.h"

#include "BatchText.h"
#include "platform/OwnedDescriptor.h"
#include "platform/WholeWrite.h"
#include "platform/files/DosPath.h"
#include "platform/files/DosPattern.h"
#include "platform/files/RegularFile.h"
#include "platform/files/ReplacementFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace kwikup {

namespace {

const std::string fileNotFound = "File not found";
const std::string accessDenied = "Access denied";

// stat follows links, so a link to a directory counts as a directory here.
bool isDirectory(const std::string& hostPath) {
    struct stat status {};
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string lastPart(std::string_view name) {
    std::size_t cut = name.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

// The host paths of the files that a name or pattern stands for; none for a name that
// breaks the rules.
std::vector<std::string> findFiles(std::string_view name) {
    try {
        // Only the last part may hold wildcards that count: for "C:\MAIL\*.TXT" that is "*.TXT".
        if (hasWildcards(lastPart(name))) return findMatchingFiles(name);
        std::string hostPath = resolveFileName(name);
        struct stat status {};
        // lstat looks at the link itself, so a link whose target is gone is still found and can be
        // deleted. fileExists asks access as well, which follows the link, and so does not count
        // it.
        if (::lstat(hostPath.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return {};
        return {hostPath};
    } catch (const BadDosName&) {
        return {};
    }
}

// A file that outgrows the size limit is as short of room as a full disk.
std::string failureOfWriting(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? "Insufficient disk space" : "File creation error";
}

// Adds the whole of one source to the file being made.
void appendFile(int destination, const std::string& sourcePath, const std::string& sourceName) {
    OwnedDescriptor source(openRegularFileForReading(sourcePath));
    if (source.get() < 0) throw CommandFailure(fileNotFound + " - " + sourceName);
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(source.get(), buffer, sizeof buffer);
        // A signal that interrupts the read is no error; the same read is tried again.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw CommandFailure("Read error - " + sourceName);
        if (count == 0) return;
        if (!writeWhole(destination, std::string_view(buffer, static_cast<std::size_t>(count)))) {
            // The message hangs on errno as the failed write left it, so no other call may come in
            // between.
            throw CommandFailure(failureOfWriting(errno));
        }
    }
}

int openNullDevice() {
    int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) throw CommandFailure("File creation error");
    return descriptor;
}

// The existing regular file, added to; a link is not followed.
int openForAppending(const std::string& hostPath) {
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from waiting on a
    // FIFO. F_SETFL below drops O_NONBLOCK again but repeats O_APPEND, which would otherwise be
    // cleared too.
    int descriptor = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) throw CommandFailure(errno == EACCES || errno == ELOOP ? accessDenied : "File creation error");
    struct stat status {};
    // The check is made on the open descriptor, because the name may have come to mean another
    // file since the caller looked at it.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw CommandFailure(accessDenied);
    }
    ::fcntl(descriptor, F_SETFL, O_APPEND);
    return descriptor;
}

}  // namespace

bool fileExists(std::string_view name) {
    for (const std::string& hostPath : findFiles(name)) {
        if (::access(hostPath.c_str(), F_OK) == 0 && !isDirectory(hostPath)) return true;
    }
    return false;
}

std::size_t deleteFiles(std::string_view name) {
    std::vector<std::string> files = findFiles(name);
    if (files.empty()) {
        // Nothing was found, so this only picks the message: a directory is refused, anything else
        // is missing. A name that breaks the rules leaves the flag false.
        bool directory = false;
        try {
            directory = !hasWildcards(lastPart(name)) && isDirectory(resolveFileName(name));
        } catch (const BadDosName&) {
        }
        throw CommandFailure(directory ? accessDenied : fileNotFound);
    }
    for (const std::string& hostPath : files) {
        // The first failure ends the loop; files already removed stay removed.
        if (::unlink(hostPath.c_str()) != 0) throw CommandFailure(errno == ENOENT ? fileNotFound : accessDenied);
    }
    return files.size();
}

void joinFiles(const std::vector<std::string>& sources, std::string_view destination) {
    // Every source is looked up before the new file is begun, so a missing one fails early and a
    // pattern cannot pick up the file being made. Each path keeps the name as given, for messages.
    std::vector<std::pair<std::string, std::string>> sourceFiles;
    for (const std::string& source : sources) {
        std::vector<std::string> found = findFiles(source);
        if (found.empty()) throw CommandFailure(fileNotFound + " - " + source);
        for (std::string& hostPath : found) sourceFiles.emplace_back(std::move(hostPath), source);
    }
    std::string destinationPath;
    try {
        destinationPath = resolveFileName(destination);
    } catch (const BadDosName&) {
        throw CommandFailure("File creation error");
    }
    if (isDirectory(destinationPath)) throw CommandFailure("File creation error");

    try {
        ReplacementFile made(destinationPath);
        for (const auto& [sourcePath, sourceName] : sourceFiles) appendFile(made.descriptor(), sourcePath, sourceName);
        // Closing comes before the rename, so that the old file still stands if the close throws.
        made.close();
        made.takePlaceOf(destinationPath);
    } catch (const std::system_error& error) {
        throw CommandFailure(failureOfWriting(error.code().value()));
    }
}

int openOutputFile(std::string_view name, bool append) {
    std::string hostPath;
    try {
        hostPath = sameWord(name, "NUL") ? "/dev/null" : resolveFileName(name);
    } catch (const BadDosName&) {
        throw CommandFailure("File creation error");
    }
    // A name that itself resolves to /dev/null goes this way too, ahead of the check below that
    // refuses devices.
    if (hostPath == "/dev/null") return openNullDevice();
    // What stands at the name: a directory, a FIFO or a device takes no output, and a
    // read-only file keeps its refusal. A link is replaced, never written through.
    struct stat status {};
    const bool found = ::lstat(hostPath.c_str(), &status) == 0;
    if (found && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) throw CommandFailure(accessDenied);
    // A rename needs write permission on the directory, not on the file it replaces, so without
    // this test a read-only file would be replaced. AT_EACCESS tests with the effective ids, as an
    // open would.
    if (found && S_ISREG(status.st_mode) && ::faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0) {
        throw CommandFailure(accessDenied);
    }
    // Appending to a name that does not exist falls through and makes the file. A link goes to
    // openForAppending, which refuses it.
    if (append && found) return openForAppending(hostPath);
    // Made anew at once, as the command begins.
    try {
        ReplacementFile made(hostPath);
        // The descriptor stays tied to the file across the rename, so what the command writes
        // later lands under the final name. Closing it is then up to the caller.
        made.renameOnto(hostPath);
        return made.releaseDescriptor();
    } catch (const std::system_error& error) {
        throw CommandFailure(error.code().value() == EACCES || error.code().value() == EISDIR ? accessDenied
                                                                                            : "File creation error");
    }
}

std::string readBatchFile(const std::string& hostPath) {
    OwnedDescriptor file(openRegularFileForReading(hostPath));
    if (file.get() < 0) throw CommandFailure("Batch file missing");
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw CommandFailure("Batch file missing");
        // Text is returned only once the end is reached; a read error throws, so a batch cut short
        // is not carried out.
        if (count == 0) return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace kwikup
