/*
 * Leads an interactive run from the start screen to its end. The steps share one RunState, which
 * each fills for the next, so their order is fixed: definition file, questions, job files, job.
 * Endings leave as exceptions, which runUnderTrap turns into ProgramExit and runProgram absorbs.
 */
#include "run/RunSequence.h"

#include "console/Console.h"
#include "definition/ConfigurationDialogue.h"
#include "definition/DefinitionFile.h"
#include "definition/MailboxLines.h"
#include "files/TextFile.h"
#include "ground/RunFailure.h"
#include "job/DerivedNames.h"
#include "job/InfoMail.h"
#include "job/JobBatchFiles.h"
#include "job/JobRun.h"
#include "job/JobQuestions.h"
#include "job/StationRecord.h"
#include "run/FailureTrap.h"

namespace kwikup {

namespace {

constexpr int f2ScanCode = 60;

constexpr const char* titleBar =
    "              KWIKUP       Ver. 1.4 (English version)       QZ0XWV              ";

// A function key arrives as two characters, a zero and then the scan code, so F2 is 0 followed by
// 60. The length is checked first because an ordinary key may have no second character.
bool isF2(const Key& key) {
    return key.size() == 2 && key[0] == '\0' && static_cast<unsigned char>(key[1]) == f2ScanCode;
}

// A hand-edited definition file whose lines the mailbox or the encoder would act on ends
// the run before any job file is written.
void refuseDefinitionLines(RunState& state) {
    const std::optional<std::string> warning = definitionLinesRefusal(state.definitionLines);
    if (!warning) return;
    Console& screen = console();
    screen.clearWindow();
    screen.beep();
    const std::size_t colon = warning->find(": ");
    screen.locate(3, 2);
    screen.setColors(12, 9);
    screen.printLine(warning->substr(0, colon + 1));
    screen.locate(4, 2);
    screen.printLine(warning->substr(colon + 2));
    screen.setColors(14, 9);
    screen.locate(6, 2);
    screen.printLine("Press F2 at the start to make the configuration file again.");
    screen.pause(3);
    endProgram(state);
}

}  // namespace

void showStartScreen(Console& screen) {
    screen.locate(1, 1);
    screen.setColors(4, 7);
    screen.printLine(titleBar);
    screen.setColors(14, 9);
    // The title in row 1 stays outside the window, so clearing the window later leaves it
    // standing.
    screen.setTextWindow(2, 24);
    screen.locate(3, 2);
    screen.printLine("Strike any key to proceed or");
    screen.locate(4, 2);
    screen.printLine("press F2 to make the configuration file");
}

void writeJobFiles(RunState& state) {
    examineFileToSend(state);
    deriveBaseName(state);
    writeInfoMail(state);
    deriveUploadName(state);
    // A job whose files cannot all be written never runs: its info mail goes again.
    try {
        writeDefinitionFile(state);
        writeBatchFiles(state);
    } catch (const RunFailure&) {
        removeFileQuietly("dummy2.txt");
        throw;
    }
}

void runSequence(RunState& state) {
    Console& screen = console();
    screen.setColors(14, 9);
    screen.clearWindow();
    armFailureTrap(state);
    showStartScreen(screen);
    // The dialogue comes before the read, so a newly made file takes effect in this run.
    if (isF2(screen.waitKey())) runConfigurationDialogue(state);
    readDefinitionFile(state);
    refuseDefinitionLines(state);
    screen.clearWindow();
    askJobQuestions(state);
    writeJobFiles(state);
    runJob(state);
    endProgram(state);
}

void runProgram(RunState& state) {
    try {
        runUnderTrap(state, [&] { runSequence(state); });
    } catch (const ProgramExit&) {
    }
}

}  // namespace kwikup
