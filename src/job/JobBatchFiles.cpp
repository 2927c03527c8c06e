#include "job/JobBatchFiles.h"

#include "files/TextFile.h"

#include <string>

namespace kwikup {

namespace {

template <std::size_t lineCount>
void writeBatch(const char* name, const std::array<std::string, lineCount>& lines) {
    TextFile& file = textFile();
    file.openForOutput(name);
    for (const std::string& line : lines) file.writeTextLine(line);
    file.closeAll();
}

}  // namespace

void writeBatchFiles(RunState& state) {
    const std::string& name = state.fileName;
    state.encodeBatch = {
        "@echo off",
        "if not exist " + name + " goto fout",
        "7plus " + name + " -sb " + std::to_string(state.partSize) + " -tb -j -k" +
            (state.chosenParts.empty() ? "" : " -r " + state.chosenParts) + " >0",
        "copy " + state.uploadName + "+dummy2.txt  tsthost.in > 0",
        "del dummy2.txt",
        "del 0",
        // Only this run's upload file: others in the directory may not have been sent yet.
        "del " + state.uploadName,
        "echo:          KWIKUP   Program " + name + " has been coded",
        "exit",
        ":fout",
        "echo.",
        "echo:" + name + " is not found,check the name or the path!",
        "error",
    };
    writeBatch("dummy1.bat", state.encodeBatch);
    state.cleanupBatch = {"", "del dummy2.txt", "exit"};
    writeBatch("error.bat", state.cleanupBatch);
}

}  // namespace kwikup
