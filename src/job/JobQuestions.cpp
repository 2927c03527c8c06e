#include "job/JobQuestions.h"

#include "console/Console.h"
#include "console/LineInput.h"
#include "job/DerivedNames.h"
#include "job/StationRecord.h"
#include "platform/DosPath.h"
#include "platform/LetterCase.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kwikup {

namespace {

const std::string blankRow(79, ' ');

// Asks at (row, 2) until `refusalOf` has no warning for the answer. A refused answer gets
// the bell and its warning on the row below for two seconds (a key ends the pause and stays
// queued for the next answer); then both rows are blanked from column 2 and the question
// comes again.
template <typename Refusal>
std::string askUntilAccepted(Console& screen, int row, std::string_view prompt, Refusal refusalOf) {
    for (;;) {
        screen.locate(row, 2);
        std::string answer = readLine(screen, prompt);
        const std::optional<std::string> warning = refusalOf(answer);
        if (!warning) return answer;
        screen.beep();
        screen.locate(row + 1, 2);
        screen.setColors(12, 9);
        screen.printLine(*warning);
        screen.setColors(14, 9);
        screen.pause(2);
        screen.locate(row, 2);
        screen.printLine(blankRow);
        screen.locate(row + 1, 2);
        screen.printLine(blankRow);
    }
}

// The last part of a name: what follows its last directory separator or its drive.
std::string_view bareNameOf(std::string_view name) {
    const std::size_t cut = name.find_last_of("\\/:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// The host path of the file that the batch and the encoder take for `name`, whether it exists
// or not; nothing for a name they cannot take at all.
std::optional<std::string> hostPathOfAnswer(std::string_view name) {
    try {
        return resolveFileName(name);
    } catch (const BadDosName&) {
        return std::nullopt;
    }
}

// Whether `name` stands for a file of this run's own in the station directory: one of
// `ownNames` there, by its name in any letter case, or the same file through another path.
bool isOwnFile(std::string_view name, const std::vector<std::string>& ownNames) {
    const std::optional<std::string> path = hostPathOfAnswer(name);
    if (!path) return false;
    const std::size_t slash = path->rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path->substr(0, slash);
    const std::string_view onDisk = slash == std::string::npos ? *path : std::string_view(*path).substr(slash + 1);
    const bool inStation = sameHostFile(directory, ".");
    for (const std::string& own : ownNames) {
        if (inStation && (sameWithoutCase(onDisk, own) || sameWithoutCase(bareNameOf(name), own))) return true;
        const std::optional<std::string> ownPath = hostPathOfAnswer(own);
        if (ownPath && sameHostFile(*path, *ownPath)) return true;
    }
    return false;
}

}  // namespace

std::uint64_t largestFileToSend(int partSize) {
    const std::uint64_t lines = partSize > 0 ? static_cast<std::uint64_t>(partSize) / bytesPerPartLine : 0;
    const std::uint64_t codeLines = lines > framingLines ? std::min(lines - framingLines, mostCodeLines) : 0;
    return codeLines * bytesPerCodeLine * mostParts;
}

std::optional<std::string> refusalOfFileToSend(std::string_view name, int partSize) {
    if (nameBreaksBatchLine(name)) return "NO BLANKS OR , ; = < > | % + * ? \" IN THE NAME!!";
    std::vector<std::string> ownNames = {"format.def", "format.$$$", "dummy2.txt", "dummy1.bat",
                                         "error.bat",  "0",          "tsthost.in"};
    const std::string bare = upperCase(bareNameOf(name));
    if (bare.size() >= 4) ownNames.push_back(bare.substr(0, bare.size() - 4) + ".upl");
    if (isOwnFile(name, ownNames)) return "THAT IS ONE OF KWIKUP'S OWN FILES: COPY IT TO ANOTHER NAME FIRST!!";
    // Part 1 of the upload carries "/" and the name as a line of its own, which a mailbox reads
    // as /EX (end of message), /AB (abort) or /AC (acknowledge).
    for (std::string_view command : {"EX", "AB", "AC"}) {
        if (bare.starts_with(command)) return "A MAILBOX READS A NAME BEGINNING WITH EX, AB OR AC AS A COMMAND!!";
    }
    // A stranger's report makes the station send only the lines of a file it sent itself.
    if (std::optional<std::string> refusal = refusalOfReport(name)) return refusal;
    if (const std::optional<std::string> path = hostPathOfAnswer(name)) {
        const std::uint64_t largest = largestFileToSend(partSize);
        const std::optional<std::uint64_t> size = regularFileSize(*path);
        if (size && *size > largest) {
            return "TOO BIG FOR 255 PARTS OF " + std::to_string(partSize) + " BYTES: AT MOST " +
                   std::to_string(largest) + " BYTES!!";
        }
    }
    return std::nullopt;
}

bool nameBreaksBatchLine(std::string_view name) {
    for (char character : name) {
        const auto code = static_cast<unsigned char>(character);
        if (code < 32 || code == 127) return true;
        if (std::string_view(" ,;=<>|%+*?\"").find(character) != std::string_view::npos) return true;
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
    screen.locate(9, 2);
    state.destination() = readLine(screen, "Destination:  ");
    screen.locate(11, 2);
    screen.printLine("What is the name of the program to be converted;");
    screen.locate(12, 2);
    screen.printLine("if necessary with full path");
    state.fileName = askUntilAccepted(screen, 13, "Name of the file:  ", [&](const std::string& name) {
        return refusalOfFileToSend(name, state.partSize);
    });
    screen.locate(14, 2);
    screen.printLine("You can send a additional mail with a short description of the 7+ file");
    screen.locate(15, 2);
    screen.printLine("of a maximum of 60 characters.");
    state.description = askUntilAccepted(screen, 17, "Description: ", descriptionRefusal);
}

}  // namespace kwikup
