#include "job/JobBatchFiles.h"

#include "files/TextFile.h"
#include "ground/RunFailure.h"
#include "job/JobQuestions.h"
#include "job/StationRecord.h"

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

// A name as a command of the batch takes it: in double quotes when it holds a blank, which
// would end it; as it stands otherwise.
std::string batchWord(const std::string& name) {
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

// The file as the encoder is to read it: a name that begins with "-" would be taken for an
// option.
std::string encoderArgument(const std::string& name) { return batchWord(name.starts_with('-') ? ".\\" + name : name); }

// What the batch shows once the file is coded.
std::string codedText(const RunState& state) {
    if (state.answeredReport && !nameBreaksBatchLine(state.answeredReport->file))
        return correctionCodedText(*state.answeredReport);
    return "Program " + state.fileName + " has been coded";
}

}  // namespace

void writeBatchFiles(RunState& state) {
    const std::string& name = state.fileName;
    const std::string upload = batchWord(state.uploadName);
    state.encodeBatch = {
        "@echo off",
        "if not exist " + batchWord(name) + " goto fout",
        // An upload file of that name from an earlier run never goes out as this run's.
        "if exist " + upload + " del " + upload,
        // The template is the one just written here, never one beside the file to send.
        "7plus " + encoderArgument(name) + " -sb " + std::to_string(state.partSize) + " -tb format.def -j -k" +
            (state.chosenParts.empty() ? "" : " -r " + state.chosenParts) + " >0",
        "if errorlevel 1 goto fail",
        "copy " + upload + "+dummy2.txt  tsthost.in > 0",
        "if errorlevel 1 goto fail",
        "del dummy2.txt",
        "del 0",
        // Only this run's upload file: others in the directory may not have been sent yet.
        "del " + upload,
        "echo:          KWIKUP   " + codedText(state),
        "exit",
        ":fout",
        "echo.",
        "echo:" + name + " is not found,check the name or the path!",
        "error",
        // The encoder or the copy failed: the copy made no new tsthost.in, so the old one stays.
        ":fail",
        "if exist dummy2.txt del dummy2.txt",
        "if exist 0 del 0",
        "if exist " + upload + " del " + upload,
        "echo:          KWIKUP   Program " + name + " could not be coded; tsthost.in is unchanged",
        "exit 1",
    };
    writeBatch("dummy1.bat", state.encodeBatch);
    // The exit status tells a caller that the file was not found.
    state.cleanupBatch = {"", "del dummy2.txt", "exit 2"};
    // The encoding batch calls the clean-up batch: without it, it goes as well.
    try {
        writeBatch("error.bat", state.cleanupBatch);
    } catch (const RunFailure&) {
        removeFileQuietly("dummy1.bat");
        throw;
    }
}

}  // namespace kwikup
