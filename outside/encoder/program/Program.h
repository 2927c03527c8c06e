#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// The 7plus program on the command line `words` (without the program's name), in the
// working directory; what it prints goes to `out`, with DOS line ends, but for the messages
// that say something failed, which go to `errors` so that they are seen when `out` is a file.
// `--help` and `--version` print to `out` with plain line ends.
int runSevenplus(const std::vector<std::string>& words, const Printer& out, const Printer& errors);
// The same with every message in `out`.
int runSevenplus(const std::vector<std::string>& words, const Printer& out);

}  // namespace kwikup::sevenplus
