#include "job/InfoMail.h"

#include "files/TextFile.h"
#include "platform/TitleName.h"

namespace kwikup {

std::string correctionNameOf(std::string_view file) {
    return std::string(file.substr(0, file.rfind('.'))) + ".COR";
}

void writeInfoMail(const RunState& state) {
    TextFile& file = textFile();
    file.openForOutput("dummy2.txt");
    file.writeTextLine(state.destination());
    // An answered report sends the correction of a file, not the report as a program.
    const std::optional<AnsweredReport>& answer = state.answeredReport;
    // The title keeps its " 7+" within what the mailbox keeps.
    const std::string named = answer ? correctionNameOf(answer->file) : state.baseName;
    file.writeText("Info ");
    file.writeText(titleNameOf(named, longestMailboxTitle - std::string_view("Info  7+").size()));
    file.writeTextLine(" 7+");
    file.writeTextLine("");
    file.writeTextLine("         KWIKUP  Ver. 1.4  by QZ0XWV");
    file.writeTextLine("");
    file.writeText(answer ? "Correction for: " : "Name of the program: ");
    file.writeTextLine(answer ? answer->file : state.baseName);
    file.writeText("Description: ");
    file.writeTextLine(state.description);
    file.writeTextLine("");
    file.writeTextLine(state.definitionLines.slot(6));
    file.writeTextLine(state.definitionLines.slot(7));
    file.writeTextLine("/EX");
    file.closeAll();
}

}  // namespace kwikup
