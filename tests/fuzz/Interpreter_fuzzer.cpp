// Random batch files, carried out in an empty directory with no program to start: the
// interpreter reports what it cannot do and never crashes. A batch that goes round by its
// own goto is its own business, so inputs that have both a label and a goto are left out,
// and so are those that may name files outside the directory. It runs only confined
// (tests/support/confined), where nothing outside its scratch directory can be written.
#include "BatchText.h"
#include "Interpreter.h"
#include "platform/LetterCase.h"
#include "support/BatchPaths.h"
#include "support/Confinement.h"
#include "support/StationDirectory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

class DiscardedOutput : public kwikup::Output {
public:
    void write(std::string_view) override {}
    int descriptor() const override { return -1; }
};

bool mayLoop(const std::vector<std::string>& lines) {
    bool label = false;
    bool jump = false;
    for (const std::string& original : lines) {
        const std::string line = kwikup::lowerCased(original);
        label = label || line.find(':') != std::string::npos;
        jump = jump || line.find("goto") != std::string::npos;
    }
    return label && jump;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!kwikup::testing::runsConfined()) {
        std::fputs("Interpreter_fuzzer: run it through tests/support/confined\n", stderr);
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kwikup::testing::StationDirectory station;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!kwikup::testing::namesStayBelowTheDirectory(text)) return 0;
    std::vector<std::string> lines = kwikup::splitBatchLines(text);
    if (mayLoop(lines)) return 0;
    kwikup::Interpreter interpreter;
    interpreter.startProgram = [](const kwikup::ChildProgram&) { return kwikup::ChildOutcome{ENOENT, 0}; };
    DiscardedOutput screen;
    kwikup::carryOutBatch(interpreter, std::move(lines), screen, screen);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(station.path(), ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    return 0;
}
