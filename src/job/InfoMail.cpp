/*
 * Writes the info mail line by line from the run's state through the shared text file, so the
 * names and answers must be set beforehand.
 */
#include "job/InfoMail.h"

#include "files/TextFile.h"

namespace kwikup {

void writeInfoMail(const RunState& state) {
    TextFile& file = textFile();
    file.openForOutput("dummy2.txt");
    file.writeTextLine(state.destination());
    file.writeText("Info ");
    file.writeText(state.baseName);
    file.writeTextLine(" 7+");
    file.writeTextLine("");
    file.writeTextLine("         KWIKUP  Ver. 1.4  by QZ0XWV");
    file.writeTextLine("");
    file.writeText("Name of the program: ");
    file.writeTextLine(state.baseName);
    file.writeText("Description: ");
    file.writeTextLine(state.description);
    file.writeTextLine("");
    file.writeTextLine(state.definitionLines.slot(6));
    file.writeTextLine(state.definitionLines.slot(7));
    file.writeTextLine("/EX");
    // The encoding batch later appends this file to the upload, so it must be closed by then.
    file.closeAll();
}

}  // namespace kwikup
