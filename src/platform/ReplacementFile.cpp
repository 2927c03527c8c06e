/*
 * Output goes to an exclusively created temporary file that a rename puts in place of the
 * destination; until then placed is false and the destructor unlinks the temporary file, so an
 * exception on the way leaves the destination as it was.
 */
#include "platform/ReplacementFile.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace kwikup {

namespace {

[[noreturn]] void throwHostError(int error) { throw std::system_error(error, std::generic_category()); }

}  // namespace

ReplacementFile::ReplacementFile(const std::string& destination) {
    const std::size_t slash = destination.rfind('/');
    // The slash is kept: "a/b" gives "a/", and "b" gives "", the current directory. A rename
    // cannot cross file systems.
    const std::string directory = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
    for (int attempt = 0;; ++attempt) {
        path = directory + ".kwikup-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0) return;
        if (errno != EEXIST) throwHostError(errno);
    }
}

ReplacementFile::~ReplacementFile() {
    if (handle >= 0) ::close(handle);
    if (!placed) ::unlink(path.c_str());
}

void ReplacementFile::close() {
    if (handle < 0) return;
    const int closed = ::close(handle);
    // Cleared before the throw, so that the destructor does not close the same number again.
    handle = -1;
    if (closed != 0) throwHostError(errno);
}

void ReplacementFile::takePlaceOf(const std::string& destination) {
    close();
    if (::rename(path.c_str(), destination.c_str()) != 0) throwHostError(errno);
    placed = true;
}

}  // namespace kwikup
