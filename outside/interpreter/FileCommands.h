#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// A name given to these commands is looked up by the host's rules first (an existing file
// or directory of that name, letter case aside) and by the DOS rules only when there is
// none (resolveFileName); a pattern's last part keeps the DOS rules.

// A file command that could not be done; the text is the message for the user.
class CommandFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a file, not a directory, of that name exists; with a pattern, whether one
// matches. A name that names nothing on the host and breaks the DOS rules names no file.
bool fileExists(std::string_view name);

// Deletes the file of that name, or every file that the pattern matches, and
// returns how many. Throws CommandFailure when there is none or one cannot be deleted.
std::size_t deleteFiles(std::string_view name);

// Makes the file `destination` of the sources one after the other, byte for byte, in
// place of any file of that name. A source may be a pattern, which stands for the files it
// matches. Nothing is made unless every source is read: the new file is written beside
// the old one and takes its place at the end, so that the destination may be one of the
// sources. Throws CommandFailure.
void joinFiles(const std::vector<std::string>& sources, std::string_view destination);

// Opens the file of that name for a command's standard output, made anew or, with
// `append`, added to; NUL is the null device. Throws CommandFailure.
int openOutputFile(std::string_view name, bool append);

// The text of a batch file. Throws CommandFailure when it cannot be read.
std::string readBatchFile(const std::string& hostPath);

}  // namespace kwikup
