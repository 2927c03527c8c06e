#include "definition/DefinitionFile.h"

#include "files/TextFile.h"

namespace kwikup {

namespace {

constexpr const char* definitionFileName = "format.def";

// Reading stops at a Ctrl-Z, and a CR straight after a LF belongs to the line: a Ctrl-Z
// anywhere in a line, or a LF at its end, would make the file come back short and every
// later run fail. The file never holds them.
std::string readableLine(const std::string& line) {
    std::string kept;
    for (char c : line) {
        if (c != '\x1a') kept += c;
    }
    while (!kept.empty() && kept.back() == '\n') kept.pop_back();
    return kept;
}

}  // namespace

void readDefinitionFile(RunState& state) {
    TextFile& file = textFile();
    file.openForInput(definitionFileName);
    for (int slot = 1; slot <= 8; ++slot) state.definitionLines.slot(slot) = file.readTextLine();
    file.closeAll();
}

void writeDefinitionFile(RunState& state) {
    TextFile& file = textFile();
    file.openForOutput(definitionFileName);
    for (int slot = 1; slot <= 8; ++slot) file.writeTextLine(readableLine(state.definitionLines.slot(slot)));
    file.closeAll();
}

}  // namespace kwikup
