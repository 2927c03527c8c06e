#pragma once

#include "RunOutcome.h"
#include "platform/files/DosPath.h"
#include "platform/files/ReplacementFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

// The files of the 7plus program on the host: names looked up without regard to letter
// case, files read through their descriptors, new files written beside their place and put
// there whole, and what it prints.
namespace kwikup::sevenplus {

inline constexpr std::size_t readChunk = 1 << 16;

// `text` with every LF as a DOS line end.
std::string withCrLf(std::string_view text);
// Prints `text` with every LF as a DOS line end.
void say(const Printer& out, std::string_view text);

// A name from a received file as it may be shown on a terminal: control bytes (C0, DEL and
// C1, the 8-bit CSI among them) as \xHH, so that no escape sequence reaches the terminal.
std::string shownName(std::string_view name);

// A name is the existing file or directory that it names on the host, letter case aside,
// or else what the DOS rules make of it.
std::optional<std::string> hostPathOf(std::string_view dosName);
// A file to be made: as hostPathOf has it, or, for a bare name that the DOS rules refuse
// (a long name, several dots), that name as it stands in the current directory.
std::optional<std::string> outputPathOf(std::string_view name);
std::optional<struct stat> regularFileStatus(const std::string& hostPath);
bool isRegularFile(const std::optional<std::string>& hostPath);

// The host path of the plain file name `name` in the directory of DOS name `directory`
// (empty: the current directory), found without regard to letter case, else as spelled.
std::string pathIn(std::string_view directory, const std::string& name);

// The first chunk of a file (all of a small one), enough to tell what kind of file it is;
// empty when it cannot be read.
std::string startOfFile(const std::string& hostPath);
// The text of a file; nothing when it is missing, no regular file or unreadable.
std::optional<std::string> readWholeFile(const std::string& hostPath);

// The extension of a base name, lower case, without its dot; empty when there is none.
std::string extensionOf(std::string_view baseName);

// Sets a file's modification time from a DOS timestamp read as local time; 0 leaves it.
void setModificationTime(const std::string& hostPath, std::uint32_t timestamp);

// A regular file read through its descriptor, closed when it goes.
class InputFile {
public:
    explicit InputFile(const std::string& hostPath);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return handle >= 0; }
    int descriptor() const { return handle; }

    // Reads `count` bytes, fewer only at the end of the file; nothing on a read error.
    std::optional<std::size_t> read(char* into, std::size_t count);

private:
    int handle;
};

// Hands `onChunk` the file's bytes a chunk at a time until it says false; false on a read
// error.
template <typename OnChunk>
bool readInChunks(InputFile& in, OnChunk&& onChunk) {
    std::string chunk(readChunk, '\0');
    for (;;) {
        std::optional<std::size_t> got = in.read(chunk.data(), chunk.size());
        if (!got) return false;
        if (*got > 0 && !onChunk(std::string_view(chunk.data(), *got))) return true;
        if (*got < chunk.size()) return true;
    }
}

// A new file written beside its final place and put there by `commit`, so that a run that
// fails leaves neither a partial file nor a changed old one. Bytes that continue the ones
// before are gathered and written a chunk at a time.
class PendingFile {
public:
    explicit PendingFile(std::string finalPath);

    void write(std::string_view bytes);
    void writeAt(std::string_view bytes, std::uint64_t offset);
    // Whether the bytes written at `offset` are `bytes`.
    bool holdsAt(std::string_view bytes, std::uint64_t offset);
    // Makes the file `size` bytes long; bytes never written read as 00.
    void resize(std::uint64_t size);
    // Closes the file; `commit` then only renames, so that it cannot fail halfway.
    void close();
    void commit() { commitAs(finalPath); }
    void commitAs(const std::string& path);

    const std::string& path() const { return finalPath; }

private:
    void flush();
    void writeThrough(std::string_view bytes, std::uint64_t offset);

    std::string finalPath;
    ReplacementFile file;
    std::uint64_t written = 0;
    // Bytes not yet written, which belong at `gatheredAt`.
    std::string gathered;
    std::uint64_t gatheredAt = 0;
};

// Writes a whole file in place of `hostPath`: text with every LF as CR LF, or bytes as they are.
void writeTextFile(const std::string& hostPath, std::string_view text);
void writeBinaryFile(const std::string& hostPath, std::string_view bytes);

}  // namespace kwikup::sevenplus
