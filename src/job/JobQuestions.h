#pragma once

#include "ground/RunState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kwikup {

// The longest description the info mail takes.
inline constexpr std::size_t maximumDescriptionLength = 60;

// True when the name holds a character that the command interpreter would read as a
// separator (not a blank, which the batch quotes), an operator, a quote or the start of a variable, a "+" that would split the
// copy's sources, a wildcard that would turn the copy and the delete on other files, or a
// control code: such a name, written into the encoding batch, would make it run something
// other than the encoder on that file.
bool nameBreaksBatchLine(std::string_view name);

// The encoder's part: lines of 69 characters and CR LF, two of them for the head and the
// tail, each other carrying 62 bytes of the file; at most 512 such lines and 255 parts.
inline constexpr std::uint64_t bytesPerPartLine = 71;
inline constexpr std::uint64_t framingLines = 2;
inline constexpr std::uint64_t bytesPerCodeLine = 62;
inline constexpr std::uint64_t mostCodeLines = 512;
inline constexpr std::uint64_t mostParts = 255;

// The encoder's -sb values that make parts of 1 to 512 code lines; it cuts a larger one
// to 512 lines without a word.
inline constexpr int smallestPartSize = static_cast<int>((framingLines + 1) * bytesPerPartLine);
inline constexpr int largestPartSize = static_cast<int>((framingLines + mostCodeLines + 1) * bytesPerPartLine - 1);

// The code lines that the encoder puts into a part of `partSize` bytes; 0 for a size that
// holds none.
std::uint64_t codeLinesPerPart(int partSize);
// The largest file that the encoder can put into its 255 parts of `partSize` bytes.
std::uint64_t largestFileToSend(int partSize);
// The host path that an answer naming a file stands for; nothing for a name that cannot be one.
std::optional<std::string> hostPathOfAnswer(std::string_view name);

// The warning for a file to send that the run cannot take; nothing for one it can. Refused:
// a name that breaks the batch line; one of the run's own files in the station directory
// (the job files, tsthost.in, the upload file it would make), which the run would replace
// or delete before it is sent; an existing file
// too big for `partSize`, whose warning names the part size that would take it, or says
// that no error report is that big.
std::optional<std::string> refusalOfFileToSend(std::string_view name, int partSize);
// The name the receiver gets for a file whose name on disk is longer than the 60 characters
// that the 7plus header carries, cut as the encoder cuts it (the stem to 56 characters, the
// extension with its dot to 4); nothing for a name that goes whole.
std::optional<std::string> cutNameOfFileToSend(std::string_view name);
// The number of parts the encoder makes of a file of `size` bytes at `partSize`.
std::uint64_t partsOfFile(std::uint64_t size, int partSize);

// The warning for a list of parts to send again (as the command line takes it, such as
// 3,5 or 2-4 or 7-) that names parts the file `name` does not make at `partSize`, which
// it names; nothing for an empty list, one the file makes, or a file that is not there or is
// an error report (which is answered whole).
std::optional<std::string> refusalOfChosenParts(std::string_view list, std::string_view name, int partSize);

// The warning that refuses a description, or nothing when it is taken.
std::optional<std::string> descriptionRefusal(std::string_view description);

// Asks for the destination, the file to send and the description, on one screen.
void askJobQuestions(RunState& state);

}  // namespace kwikup
