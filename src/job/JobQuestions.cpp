/*
 * Asks for a job's destination, file and description, and holds the rules that accept or refuse
 * the last two. A rule returns a warning, or nothing to accept, and askJobQuestions gives it to
 * askUntilAccepted as the test of an answer. The size rules share one piece of arithmetic:
 * codeLinesPerPart gives the lines of a part, from which the largest file and the number of parts
 * follow. The part size and the chosen parts must be in the RunState beforehand, since the file's
 * answer is tested against both.
 */
#include "job/JobQuestions.h"

#include "console/Console.h"
#include "console/LineInput.h"
#include "definition/MailboxLines.h"
#include "job/DerivedNames.h"
#include "job/StationRecord.h"
#include "platform/LetterCase.h"
#include "platform/files/DosPath.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kwikup {

namespace {

// The last part of a name: what follows its last directory separator or its drive.
std::string_view bareNameOf(std::string_view name) {
    // The colon counts as a separator too, so "C:TOOL.ZIP" gives "TOOL.ZIP"; a name that ends in a
    // separator gives an empty part.
    const std::size_t cut = name.find_last_of("\\/:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// The host path of the file that the batch and the encoder take for `name`, whether it exists
// or not; nothing for a name they cannot take at all.
// Whether `name` stands for a file of this run's own in the station directory: one of
// `ownNames` there, by its name in any letter case, or the same file through another path.
bool isOwnFile(std::string_view name, const std::vector<std::string>& ownNames) {
    const std::optional<std::string> path = hostPathOfAnswer(name);
    if (!path) return false;
    const std::size_t slash = path->rfind('/');
    // A path without a slash lies in the current directory; for "/TOOL.ZIP" the cut would leave an
    // empty directory, so the root is named outright.
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path->substr(0, slash);
    const std::string_view onDisk = slash == std::string::npos ? *path : std::string_view(*path).substr(slash + 1);
    const bool inStation = sameHostFile(directory, ".");
    for (const std::string& own : ownNames) {
        // Names are compared as well as files, so that an own file not made yet, such as the
        // upload file, is recognised too. The comparison of files below catches a path that leads
        // to an own file from elsewhere.
        if (inStation && (sameWithoutCase(onDisk, own) || sameWithoutCase(bareNameOf(name), own))) return true;
        const std::optional<std::string> ownPath = hostPathOfAnswer(own);
        if (ownPath && sameHostFile(*path, *ownPath)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> hostPathOfAnswer(std::string_view name) {
    try {
        return resolveFileName(name);
    } catch (const BadDosName&) {
        return std::nullopt;
    }
}

// A size of 3000 holds 42 whole lines of 71 bytes, which leaves 40 for code. The comparison with
// framingLines comes before the subtraction, which would wrap round in unsigned arithmetic.
std::uint64_t codeLinesPerPart(int partSize) {
    const std::uint64_t lines = partSize > 0 ? static_cast<std::uint64_t>(partSize) / bytesPerPartLine : 0;
    return lines > framingLines ? std::min(lines - framingLines, mostCodeLines) : 0;
}

std::uint64_t largestFileToSend(int partSize) { return codeLinesPerPart(partSize) * bytesPerCodeLine * mostParts; }

// Both divisions round up: 10000 bytes at part size 3000 are 162 code lines, and at 40 lines a
// part that makes 5 parts. An empty file still counts as one line, and the divisor is at least 1
// even for a size that holds no code line. The result is not capped at 255.
std::uint64_t partsOfFile(std::uint64_t size, int partSize) {
    const std::uint64_t codeLines = std::max<std::uint64_t>(codeLinesPerPart(partSize), 1);
    const std::uint64_t fileLines = std::max<std::uint64_t>(1, (size + bytesPerCodeLine - 1) / bytesPerCodeLine);
    return (fileLines + codeLines - 1) / codeLines;
}

namespace {

// The part size whose 255 parts hold `size` bytes; nothing when no part size can.
std::optional<int> partSizeFor(std::uint64_t size) {
    // One code line in each of 255 parts carries 15810 bytes. A file of 1000000 bytes therefore
    // needs 64 lines a part, and (64 + 2) * 71 gives the part size 4686, the smallest that takes
    // it.
    const std::uint64_t perLineOfEachPart = bytesPerCodeLine * mostParts;
    const std::uint64_t codeLines = (size + perLineOfEachPart - 1) / perLineOfEachPart;
    if (codeLines > mostCodeLines) return std::nullopt;
    return static_cast<int>((codeLines + framingLines) * bytesPerPartLine);
}

// Expects `bare` in upper case, as the test for ".ERR" is exact, and a size already found too big
// for `partSize`.
std::string tooBigWarning(std::string_view bare, std::uint64_t size, int partSize) {
    // A report lists missing lines and is never near this size: it is not one to answer.
    if (bare.ends_with(".ERR")) return "TOO BIG TO SEND, AND NO 7PLUS ERROR REPORT THAT KWIKUP CAN ANSWER!!";
    const std::string tooBig = "TOO BIG FOR 255 PARTS OF " + std::to_string(partSize) + " BYTES";
    if (const std::optional<int> fitting = partSizeFor(size))
        return tooBig + ": START KWIKUP WITH --part-size " + std::to_string(*fitting) + "!!";
    return "TOO BIG FOR 7PLUS: AT MOST " + std::to_string(largestFileToSend(largestPartSize)) +
           " BYTES IN 255 PARTS OF " + std::to_string(largestPartSize) + "!!";
}

}  // namespace

std::optional<std::string> refusalOfFileToSend(std::string_view name, int partSize) {
    if (nameBreaksBatchLine(name)) return "NO , ; = < > | % + * ? \" IN THE NAME!!";
    std::vector<std::string> ownNames = {"format.def", "format.$$$", "dummy2.txt", "dummy1.bat",
                                         "error.bat",  "0",          "tsthost.in"};
    const std::string bare = upperCase(bareNameOf(name));
    // The last four characters give way to ".upl", so TOOL.ZIP guards TOOL.upl; the length test
    // keeps the subtraction from wrapping. The upper-case stem does no harm, as isOwnFile ignores
    // case.
    if (bare.size() >= 4) ownNames.push_back(bare.substr(0, bare.size() - 4) + ".upl");
    if (isOwnFile(name, ownNames)) return "THAT IS ONE OF KWIKUP'S OWN FILES: COPY IT TO ANOTHER NAME FIRST!!";
    // Sized first, so that a file no upload could carry is never read as a report.
    if (const std::optional<std::string> path = hostPathOfAnswer(name)) {
        const std::uint64_t largest = largestFileToSend(partSize);
        const std::optional<std::uint64_t> size = regularFileSize(*path);
        if (size && *size > largest) return tooBigWarning(bare, *size, partSize);
    }
    // A stranger's report makes the station send only the lines of a file it sent itself.
    return refusalOfReport(name);
}

std::optional<std::string> cutNameOfFileToSend(std::string_view name) {
    constexpr std::size_t longestName = 60;
    const std::optional<std::string> path = hostPathOfAnswer(name);
    if (!path) return std::nullopt;
    const std::string_view onDisk = bareNameOf(*path);
    if (onDisk.size() <= longestName) return std::nullopt;
    const std::size_t dot = onDisk.rfind('.');
    if (dot == std::string_view::npos) return std::string(onDisk.substr(0, longestName));
    // A stem of 70 characters with ".JPEG" becomes 56 characters and ".JPE". A short stem stays
    // whole, so a long extension alone can bring the name far below 60.
    return std::string(onDisk.substr(0, std::min<std::size_t>(dot, 56))) + std::string(onDisk.substr(dot, 4));
}

std::optional<std::string> refusalOfChosenParts(std::string_view list, std::string_view name, int partSize) {
    const std::optional<std::string> path = list.empty() ? std::nullopt : hostPathOfAnswer(name);
    const std::optional<std::uint64_t> size = path ? regularFileSize(*path) : std::nullopt;
    if (!size || upperCase(bareNameOf(name)).ends_with(".ERR")) return std::nullopt;
    const std::uint64_t parts = partsOfFile(*size, partSize);
    // The parts asked for that the file does not make, as ranges; "7-" reaches only as far
    // as the parts go.
    std::vector<bool> missing(mostParts + 2, false);
    // The bound includes list.size() so that the item after the last comma is read; `from` then
    // steps past the end and the loop stops.
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string_view item = list.substr(from, comma - from);
        from = comma + 1;
        const std::size_t dash = item.find('-');
        // Takes the digits unchecked, so the list must already have the form the command line
        // accepts. An open end of a range has no digits and gets `otherwise`.
        const auto number = [](std::string_view digits, std::uint64_t otherwise) {
            std::uint64_t value = 0;
            for (char digit : digits) value = value * 10 + static_cast<std::uint64_t>(digit - '0');
            return digits.empty() ? otherwise : value;
        };
        const std::uint64_t first = number(item.substr(0, dash), 1);
        const std::uint64_t last = dash == std::string_view::npos ? first : number(item.substr(dash + 1), std::max(first, parts));
        // Marks just the part of the range beyond the file. With 5 parts, "3-" ends at 5 and marks
        // nothing, "4-8" marks 6 to 8, and "7-" ends at 7 and marks 7.
        for (std::uint64_t part = std::max(first, parts + 1); part <= std::min<std::uint64_t>(last, mostParts); ++part)
            missing[part] = true;
    }
    std::string ranges;
    std::size_t count = 0;
    for (std::uint64_t part = parts + 1; part <= mostParts; ++part) {
        if (!missing[part]) continue;
        // Entry 256 is never marked, so it stops the search below when part 255 is missing.
        std::uint64_t last = part;
        while (missing[last + 1]) ++last;
        if (!ranges.empty()) ranges += ",";
        ranges += std::to_string(part) + (last > part ? "-" + std::to_string(last) : "");
        count += last - part + 1;
        part = last;
    }
    if (ranges.empty()) return std::nullopt;
    constexpr std::size_t longestRanges = 14;
    // Cuts at the last comma within reach, so no range is split: "6,8,10-12,14,16" becomes
    // "6,8,10-12,14,...". A range has at most seven characters, so there is a comma to find.
    if (ranges.size() > longestRanges) ranges = ranges.substr(0, ranges.rfind(',', longestRanges)) + ",...";
    return std::string(count == 1 ? "PART " : "PARTS ") + ranges + (count == 1 ? " DOES" : " DO") +
           " NOT EXIST: THE FILE HAS " + std::to_string(parts) + (parts == 1 ? " PART" : " PARTS") + " OF " +
           std::to_string(partSize) + " BYTES!!";
}

bool nameBreaksBatchLine(std::string_view name) {
    for (char character : name) {
        // Unsigned, because a character above 127 could otherwise be negative and pass for a
        // control code.
        const auto code = static_cast<unsigned char>(character);
        if (code < 32 || code == 127) return true;
        if (std::string_view(",;=<>|%+*?\"").find(character) != std::string_view::npos) return true;
    }
    return false;
}

std::optional<std::string> descriptionRefusal(std::string_view description) {
    if (description.size() > maximumDescriptionLength) return "MAXIMUM 60 CHARS!!";
    return std::nullopt;
}

void askJobQuestions(RunState& state) {
    Console& screen = console();
    screen.locate(8, 2);
    screen.printLine("Give the name of the destination e.g. SB ALL@EU or SP CALL@HOMEBBS  etc.");
    state.destination() = askUntilAccepted(screen, 9, "Destination:  ", templateLineRefusal);
    screen.locate(11, 2);
    screen.printLine("What is the name of the program to be converted;");
    screen.locate(12, 2);
    screen.printLine("if necessary with full path");
    // The file itself is judged first, so the chosen parts are checked against a file already
    // known to fit.
    state.fileName = askUntilAccepted(screen, 13, "Name of the file:  ", [&](const std::string& name) {
        if (std::optional<std::string> warning = refusalOfFileToSend(name, state.partSize)) return warning;
        return refusalOfChosenParts(state.chosenParts, name, state.partSize);
    });
    // Taken, but the operator learns what the receiver will get, for two seconds.
    if (const std::optional<std::string> cut = cutNameOfFileToSend(state.fileName)) {
        screen.beep();
        screen.setColors(12, 9);
        screen.locate(14, 2);
        screen.printLine("THE 7PLUS HEADER CARRIES 60 CHARACTERS: THE RECEIVER GETS THE NAME");
        screen.locate(15, 2);
        screen.printLine(*cut);
        screen.setColors(14, 9);
        screen.pause(2);
        // The notice is overwritten with blanks because the next question uses the same two rows,
        // and its shorter text would leave remains.
        for (int row : {14, 15}) {
            screen.locate(row, 2);
            screen.printLine(std::string(79, ' '));
        }
    }
    screen.locate(14, 2);
    screen.printLine("You can send a additional mail with a short description of the 7+ file");
    screen.locate(15, 2);
    screen.printLine("of a maximum of 60 characters.");
    state.description = askUntilAccepted(screen, 17, "Description: ", descriptionRefusal);
}

}  // namespace kwikup
