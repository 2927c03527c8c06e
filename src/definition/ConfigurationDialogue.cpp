/*
 * Asks the operator for two footer lines and writes a definition file around them. The answers go
 * straight into slots 6 and 7 of the shared run state, so these must be set before the writing
 * step, which fills five more slots and saves them all.
 */
#include "definition/ConfigurationDialogue.h"

#include "console/Console.h"
#include "console/LineInput.h"
#include "definition/DefinitionFile.h"
#include "definition/MailboxLines.h"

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
    // A footer goes into every message: one that the mailbox or the encoder would act on
    // is asked again.
    state.definitionLines.slot(6) = askUntilAccepted(screen, 11, "1st line: ", templateLineRefusal);
    // A warning about the first line also used row 12, but was blanked before that question was
    // accepted.
    state.definitionLines.slot(7) = askUntilAccepted(screen, 12, "2nd line: ", templateLineRefusal);
    screen.locate(14, 2);
    screen.printLine("Strike any key when ready");
    screen.waitKey();
    writeFreshDefinitionFile(state);
}

void writeFreshDefinitionFile(RunState& state) {
    // Slot 2 is not set here: it goes into the file as the run state holds it.
    DefinitionLines& lines = state.definitionLines;
    lines.slot(1) = "@@top";
    lines.slot(3) = "%O %p/%q   <KWIKUP";
    lines.slot(4) = "";
    lines.slot(5) = "@@bottom";
    lines.slot(8) = "/EX";
    writeDefinitionFile(state);
}

}  // namespace kwikup
