#pragma once

#include <string>

namespace kwikup {

// An advisory lock on a host directory, held for as long as the object lives and in any
// case no longer than this process and the programs it passes the lock to (the shared lock
// of runChildProgram): a program it starts without it does not inherit it, and a process
// that is killed loses its hold. Nothing is written into the directory.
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
    // The open directory that holds the lock, -1 when it is not taken.
    int descriptor() const { return handle; }

private:
    int handle = -1;
    Outcome result = Outcome::unavailable;
};

}  // namespace kwikup
