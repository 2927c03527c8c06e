#include "job/JobRun.h"

#include "command/CommandRunner.h"
#include "console/Console.h"

namespace kwikup {

void carryOutEncodingBatch(RunState&) { runCommand("dummy1"); }

void removeEncodingBatch(RunState&) { runCommand("del dummy1.bat"); }

void runJob(RunState& state) {
    Console& screen = console();
    screen.setColors(7, 0);
    screen.clearWindow();
    screen.locate(5, 10);
    screen.printLine(" KWIKUP>  A few moments please!");
    carryOutEncodingBatch(state);
    // The batch's last messages stay readable a moment.
    screen.pause(2);
    removeEncodingBatch(state);
}

}  // namespace kwikup
