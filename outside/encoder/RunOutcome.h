#pragma once

#include <functional>
#include <stdexcept>
#include <string_view>

// What every room of the 7plus program uses to end a run and to say what it did: the exit
// codes, the printer and the error of a file that could not be read or written.
namespace kwikup::sevenplus {

// Exit codes, as the 7plus programs give them.
namespace exitCode {
inline constexpr int success = 0;
inline constexpr int failed = 1;
inline constexpr int cannotOpen = 2;
inline constexpr int startLineMissing = 3;
inline constexpr int wrongPart = 4;
// A damaged or inconsistent header; also two good copies of a line that differ.
inline constexpr int headerCorrupted = 5;
inline constexpr int badRecoveryFile = 7;
inline constexpr int tooManyParts = 8;
inline constexpr int bit8Stripped = 9;
// An existing file was not replaced, or a name was refused.
inline constexpr int notReplaced = 10;
inline constexpr int linesMissing = 11;
inline constexpr int reportsDiffer = 13;
inline constexpr int sizeDiffers = 15;
inline constexpr int correctionIncomplete = 16;
inline constexpr int timesDiffer = 18;
inline constexpr int emptyFile = 20;
}  // namespace exitCode

// Takes what the program prints, a message at a time, as it goes.
using Printer = std::function<void(std::string_view text)>;

// A file that could not be written or read through; the text names it.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kwikup::sevenplus
