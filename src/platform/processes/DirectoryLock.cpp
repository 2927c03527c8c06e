/*
 * Takes an exclusive flock on a directory without waiting, and holds it through the open
 * descriptor.
 */
#include "platform/processes/DirectoryLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kwikup {

DirectoryLock::DirectoryLock(const std::string& directory) {
    handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    int locked;
    do {
        locked = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        result = Outcome::taken;
        return;
    }
    // errno is read before close, which may change it.
    result = errno == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::unavailable;
    ::close(handle);
    handle = -1;
}

DirectoryLock::~DirectoryLock() {
    // Closing, unlike LOCK_UN, leaves the lock with a child that still holds a copy of the
    // descriptor.
    if (handle >= 0) ::close(handle);
}

}  // namespace kwikup
