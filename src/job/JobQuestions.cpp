#include "job/JobQuestions.h"

#include "console/Console.h"
#include "console/LineInput.h"

#include <string>

namespace kwikup {

namespace {

const std::string blankRow(79, ' ');

// Asks at (row, 2) until `accept` takes the answer. A refused answer gets the bell and
// `warning` on the row below for two seconds (a key ends the pause and stays queued for
// the next answer); then both rows are blanked from column 2 and the question comes again.
template <typename Accept>
std::string askUntilAccepted(Console& screen, int row, std::string_view prompt, std::string_view warning,
                             Accept accept) {
    for (;;) {
        screen.locate(row, 2);
        std::string answer = readLine(screen, prompt);
        if (accept(answer)) return answer;
        screen.beep();
        screen.locate(row + 1, 2);
        screen.setColors(12, 9);
        screen.printLine(warning);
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
    state.fileName = askUntilAccepted(screen, 13, "Name of the file:  ",
                                      "NO BLANKS OR , ; = < > | % + * ? \" IN THE NAME!!",
                                      [](const std::string& name) { return !nameBreaksBatchLine(name); });
    screen.locate(14, 2);
    screen.printLine("You can send a additional mail with a short description of the 7+ file");
    screen.locate(15, 2);
    screen.printLine("of a maximum of 60 characters.");
    state.description = askUntilAccepted(screen, 17, "Description: ", "MAXIMUM 60 CHARS!!", [](const std::string& text) {
        return text.size() <= maximumDescriptionLength;
    });
}

}  // namespace kwikup
