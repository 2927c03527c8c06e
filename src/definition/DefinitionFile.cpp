#include "definition/DefinitionFile.h"

#include "files/TextFile.h"

namespace kwikup {

namespace {

constexpr const char* definitionFileName = "format.def";

// Reading stops at a Ctrl-Z, so one typed into an answer would cut the file short and
// make every later run fail; the file never holds it.
std::string withoutEndOfData(const std::string& line) {
    std::string kept;
    for (char c : line) {
        if (c != '\x1a') kept += c;
    }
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
    for (int slot = 1; slot <= 8; ++slot) file.writeTextLine(withoutEndOfData(state.definitionLines.slot(slot)));
    file.closeAll();
}

}  // namespace kwikup
