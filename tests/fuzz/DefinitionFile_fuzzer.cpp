// Random format.def contents: reading either fills the eight slots or raises RunFailure
// (the file is then left to the failure trap to close), and eight slots read are written
// back and read again unchanged.
#include "definition/DefinitionFile.h"
#include "files/TextFile.h"
#include "ground/RunFailure.h"
#include "support/StationDirectory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kwikup::testing::StationDirectory station;
    station.write("format.def", std::string(reinterpret_cast<const char*>(data), size));
    kwikup::RunState state;
    try {
        kwikup::readDefinitionFile(state);
    } catch (const kwikup::RunFailure&) {
        kwikup::textFile().closeAll();
        return 0;
    }
    kwikup::RunState again;
    again.definitionLines = state.definitionLines;
    for (std::string& line : again.definitionLines.lines) std::erase(line, '\x1a');
    const kwikup::DefinitionLines written = again.definitionLines;
    kwikup::writeDefinitionFile(again);
    kwikup::readDefinitionFile(again);
    for (int slot = 1; slot <= 8; ++slot) {
        // A line that ends in a lone LF takes the CR written behind it, by the reading rules;
        // only the last line of a file can end so.
        if (written.slot(slot).ends_with('\n')) continue;
        if (again.definitionLines.slot(slot) != written.slot(slot)) std::abort();
    }
    return 0;
}
