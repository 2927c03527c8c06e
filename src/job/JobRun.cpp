#include "job/JobRun.h"

#include "command/CommandRunner.h"
#include "console/Console.h"

namespace kwikup {

int carryOutEncodingBatch(RunState& state, int standardOutput) {
    return runCommand("dummy1", state.stationLock, standardOutput);
}

void removeEncodingBatch(RunState& state) { runCommand("del dummy1.bat", state.stationLock); }

int runJob(RunState& state) {
    Console& screen = console();
    screen.setColors(7, 0);
    screen.clearWindow();
    screen.locate(5, 10);
    screen.printLine(" KWIKUP>  A few moments please!");
    const int batchStatus = carryOutEncodingBatch(state);
    // The batch's last messages stay readable a moment.
    screen.pause(2);
    removeEncodingBatch(state);
    return batchStatus;
}

}  // namespace kwikup
