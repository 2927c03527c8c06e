#include "definition/DefinitionFile.h"

#include "files/TextFile.h"

#include <exception>

namespace kwikup {

namespace {

constexpr const char* definitionFileName = "format.def";
// The new content goes here first, so that a full disk or a failing write leaves the old
// file whole: it holds the footer lines, which nothing else keeps.
constexpr const char* replacementFileName = "format.$$$";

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
    // A replacement that failed half-way is not left lying about (the failure trap closes it).
    struct RemovedOnFailure {
        int failuresBefore = std::uncaught_exceptions();
        ~RemovedOnFailure() {
            if (std::uncaught_exceptions() > failuresBefore) removeFileQuietly(replacementFileName);
        }
    } removedOnFailure;
    TextFile& file = textFile();
    file.openForOutput(replacementFileName);
    for (int slot = 1; slot <= 8; ++slot) file.writeTextLine(readableLine(state.definitionLines.slot(slot)));
    file.closeAll();
    replaceFile(replacementFileName, definitionFileName);
}

}  // namespace kwikup
