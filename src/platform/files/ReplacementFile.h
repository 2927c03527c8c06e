#pragma once

#include <string>

namespace kwikup {

// A new file made in the directory of the file it is to replace and renamed onto it, so that
// nothing is ever written through a link or into a file that others may share: whatever
// stands at the destination (a link, an older file) is replaced, never followed, and the old
// file stays whole until then. Unless it has taken its place, it is removed when it goes.
// Its hidden name tells which process made it, so that one left behind by a process that
// was killed can be recognised (removeLeftoverReplacementFiles). Failures throw
// std::system_error with the host's errno.
class ReplacementFile {
public:
    // `destination` is the host path the file is meant for; only its directory counts here.
    explicit ReplacementFile(const std::string& destination);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Open for reading and writing.
    int descriptor() const { return handle; }
    // Closes it, which may report a write that failed.
    void close();
    // Renames it onto `destination`, open or closed, with the mode and group of a regular file
    // it replaces there. An open file stays open, so that writing can go on in its place.
    void renameOnto(const std::string& destination);
    // Closes it if need be and renames it onto `destination`.
    void takePlaceOf(const std::string& destination);
    // Hands the open descriptor over to the caller, once the file has taken its place.
    int releaseDescriptor();

private:
    std::string path;
    int handle = -1;
    bool placed = false;
};

// Renames the closed file `from`, which this program made, onto `to` as a replacement file
// takes its place: with the mode and group of a regular file it replaces there, and without
// following a link that stands there.
void renameReplacing(const std::string& from, const std::string& to);

// Removes from the host directory `directory` the replacement files of processes that
// have ended; those of running processes stay. Nothing is reported.
void removeLeftoverReplacementFiles(const std::string& directory) noexcept;

// Whether the hidden name is that of a replacement file whose process has ended.
bool isLeftoverReplacementName(const std::string& fileName);

}  // namespace kwikup
