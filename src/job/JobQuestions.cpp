#include "job/JobQuestions.h"

#include "console/Console.h"
#include "console/LineInput.h"

#include <string>

namespace kwikup {

namespace {

const std::string blankRow(79, ' ');

// Asks at (row, 2) until `refusal` has no warning for the answer. A refused answer gets the
// bell and the warning on the row below for two seconds (a key ends the pause and stays
// queued for the next answer); then both rows are blanked from column 2 and the question
// comes again.
template <typename Refusal>
std::string askUntilAccepted(Console& screen, int row, std::string_view prompt, Refusal refusal) {
    for (;;) {
        screen.locate(row, 2);
        std::string answer = readLine(screen, prompt);
        const std::optional<std::string> warning = refusal(answer);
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

}  // namespace

bool nameBreaksBatchLine(std::string_view name) {
    for (char character : name) {
        const auto code = static_cast<unsigned char>(character);
        if (code < 32 || code == 127) return true;
        if (std::string_view(" ,;=<>|%+*?\"").find(character) != std::string_view::npos) return true;
    }
    return false;
}

std::optional<std::string> refusalOfFileToSend(std::string_view name, int) {
    if (nameBreaksBatchLine(name)) return "NO BLANKS OR , ; = < > | % + * ? \" IN THE NAME!!";
    return std::nullopt;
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
