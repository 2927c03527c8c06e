#pragma once

#include <string>

namespace kwikup {

// An advisory lock on a host directory, held for as long as the object lives and in any
// case no longer than this process: the programs it starts do not inherit it, and a process
// that is killed loses it. Nothing is written into the directory.
class DirectoryLock {
public:
    enum class Outcome {
        taken,        // this process holds the lock
        heldElsewhere,  // another process holds it
        unavailable,  // the directory cannot be locked here (not found, a file system without locks)
    };

    explicit DirectoryLock(const std::string& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    Outcome outcome() const { return result; }

private:
    int handle = -1;
    Outcome result = Outcome::unavailable;
};

}  // namespace kwikup
