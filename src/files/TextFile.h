#pragma once

#include "platform/ReplacementFile.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kwikup {

// Puts the closed file `replacement` in the place of the file `name` in one step, so that
// `name` holds either its old content or the new, never a part. Raises RunFailure.
void replaceFile(std::string_view replacement, std::string_view name);

// Removes the file if it is there; nothing is raised.
void removeFileQuietly(std::string_view name) noexcept;

// The one open sequential text file, read or written line by line through a 512-byte
// block buffer with the reading and writing rules of DOS. Every failure raises RunFailure.
// Only regular files are read or replaced; a file to be written is made anew beside the old
// one and takes its place whole, so that nothing is ever written through a link or into a
// file that another name shares, and an old file is never left empty or cut short.
class TextFile {
public:
    static constexpr std::size_t blockSize = 512;
    // The longest line that readTextLine returns.
    static constexpr std::size_t longestLine = 32767;

    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    // Lets go of a file left open without writing out what is still in the buffer.
    ~TextFile();

    // Opens an existing file to be read.
    void openForInput(std::string_view name);
    // Opens a file to be written, creating it when it does not exist. A new file appears
    // with the first block written; an existing one keeps its old content until closeAll
    // puts the complete new file in its place, and keeps it when a write fails. A write
    // that fails closes the file, and a new one goes again. After
    // closeAll the file holds exactly what was written since. A link of that name is
    // replaced by the file, not followed.
    void openForOutput(std::string_view name);
    // The next line, without the CR LF that ended it.
    std::string readTextLine();
    void writeText(std::string_view text);
    // The text followed by CR LF.
    void writeTextLine(std::string_view text);
    // Writes out and closes the open file, if any.
    void closeAll();
    bool isOpen() const { return handle >= 0; }

private:
    enum class Mode { input, output };

    void openFile(std::string_view name, Mode openMode, const char* operation);
    void requireMode(Mode required, const char* operation) const;
    // The next byte of the data without taking it, or -1 at the end of the data.
    int peekByte(const char* operation);
    int takeByte(const char* operation);
    void putBytes(std::string_view bytes, const char* operation);
    void writeBlock(const char* operation);
    // Closes the file after a write that failed, removes it if it is new, and raises the failure.
    [[noreturn]] void failWrite(std::uint16_t number, const char* operation);
    // Closes the handle and gives the errno of a failed close, 0 when it closed cleanly.
    int closeHandle();

    Mode mode = Mode::input;
    int handle = -1;
    // The new file being written, in output mode.
    std::unique_ptr<ReplacementFile> replacement;
    std::string hostPath;
    std::array<char, blockSize> block{};
    std::size_t blockCount = 0;
    std::size_t blockPosition = 0;
    bool dataLeft = false;
    bool cutPending = false;
    // Something stood at the name when it was opened for output.
    bool replacesOld = false;
};

// The system's one text file.
TextFile& textFile();

}  // namespace kwikup
