#include "job/JobRun.h"

#include "command/CommandRunner.h"
#include "console/Console.h"
#include "delivery/DeliveryQueue.h"

#include <ctime>

namespace kwikup {

int carryOutEncodingBatch(RunState& state) {
    // The batch makes tsthost.in anew: an upload still there goes into the outbox first,
    // where it waits for delivery. Where it cannot, the job goes on as it always has.
    queueStationUpload(static_cast<long long>(std::time(nullptr)));
    return runCommand("dummy1", state.stationLock);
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
