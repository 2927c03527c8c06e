#pragma once

#include <cstdint>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace kwikup {

// Opens the regular file at `hostPath` (a link to one will do) to be read. Anything else is
// refused before it is opened, so that a FIFO or a device can neither hold the program up
// nor be touched: errno is EISDIR for a directory and EINVAL for the rest. Gives the
// descriptor, close-on-exec, or -1 with errno set.
int openRegularFileForReading(const std::string& hostPath);

// The content of the regular file at `hostPath` (a link to one will do), opened as above:
// to its end, or, given a `limit`, no further than the first block past `limit` bytes, so
// that a caller sees that it holds more. Nothing, with errno set, when it cannot be opened
// or read.
std::optional<std::string> readRegularFile(const std::string& hostPath,
                                           std::size_t limit = std::numeric_limits<std::size_t>::max());

// Whether anything stands at `path`: a file, a directory, a FIFO or a link, even one that
// leads nowhere.
bool hostEntryExists(const std::string& path);

// What stands at `hostPath` (links followed) when it is there and no regular file, for a
// message: "a directory", "a named pipe (FIFO)", "a socket", "a device". Nothing for a
// regular file or where nothing is.
std::optional<std::string> irregularEntryKind(const std::string& hostPath);

// Whether the two host paths name the same file or directory, links followed.
bool sameHostFile(const std::string& first, const std::string& second);

// The size of the regular file at `hostPath` (a link to one will do); nothing for anything else.
std::optional<std::uint64_t> regularFileSize(const std::string& hostPath);

}  // namespace kwikup
