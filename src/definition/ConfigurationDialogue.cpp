/*
 * Builds the definition lines from two typed lines and fixed text, then has them saved. Slots 6
 * and 7 must be filled before the file is written. A break at either prompt throws past the write,
 * so the file keeps its old content.
 */
#include "definition/ConfigurationDialogue.h"

#include "console/Console.h"
#include "console/LineInput.h"
#include "definition/DefinitionFile.h"

namespace kwikup {

void runConfigurationDialogue(RunState& state) {
    Console& screen = console();
    screen.clearWindow();
    screen.locate(3, 29);
    screen.printLine("Configuration KWIKUP");
    screen.locate(5, 2);
    screen.printLine("First we have to configurate;it is possible to add two lines ");
    screen.locate(6, 2);
    screen.printLine("to every message.For instance:");
    screen.locate(8, 2);
    screen.printLine("Please send ERR.files to OWNCALL@HOMEBBS");
    screen.locate(9, 2);
    screen.printLine("Best 73's Quabo.");
    screen.locate(11, 2);
    // The ten-character prompt starts in column 2, so the typed text starts in column 12.
    state.definitionLines.slot(6) = readLine(screen, "1st line: ");
    screen.locate(12, 2);
    state.definitionLines.slot(7) = readLine(screen, "2nd line: ");
    screen.locate(14, 2);
    screen.printLine("Strike any key when ready");
    screen.waitKey();
    writeFreshDefinitionFile(state);
}

void writeFreshDefinitionFile(RunState& state) {
    DefinitionLines& lines = state.definitionLines;
    lines.slot(1) = "@@top";
    lines.slot(3) = "%O %p/%q   <KWIKUP";
    lines.slot(4) = "";
    lines.slot(5) = "@@bottom";
    lines.slot(8) = "/EX";
    writeDefinitionFile(state);
}

}  // namespace kwikup
