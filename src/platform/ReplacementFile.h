#pragma once

#include <string>

namespace kwikup {

// A new file made in the directory of the file it is to replace and renamed onto it once
// complete, so that the old file stays whole until then and no half-written file is ever
// left: unless it has taken its place, it is removed when it goes. Failures throw
// std::system_error with the host's errno.
class ReplacementFile {
public:
    // `destination` is the host path the file is meant for; only its directory counts here.
    explicit ReplacementFile(const std::string& destination);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    int descriptor() const { return handle; }
    // Closes it, which may report a write that failed.
    void close();
    // Closes it if need be and renames it onto `destination`.
    void takePlaceOf(const std::string& destination);

private:
    std::string path;
    int handle = -1;
    bool placed = false;
};

}  // namespace kwikup
