#include "job/JobRun.h"

#include "command/CommandRunner.h"
#include "console/Console.h"
#include "delivery/DeliveryQueue.h"
#include "job/StationRecord.h"
#include "platform/processes/BundledPrograms.h"
#include "record/UploadRecord.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace kwikup {

int carryOutEncodingBatch(RunState& state, int standardOutput) {
    // The batch makes tsthost.in anew: an upload still there goes into the outbox first,
    // where it waits for delivery. Where it cannot, the job goes on as it always has.
    queueStationUpload(static_cast<long long>(std::time(nullptr)));
    return runCommand("dummy1", state.stationLock, jobEnvironment(state), standardOutput);
}

std::string lookalikeNotice() {
    const std::optional<std::string> installed = findInstalledEncoder();
    const std::vector<std::string> lookalikes = encoderLookalikesHere(installed);
    if (lookalikes.empty()) return {};
    std::string names;
    for (const std::string& name : lookalikes) names += (names.empty() ? "" : ", ") + name;
    return names + " in the station directory is not run; the job runs " +
           installed.value_or("no 7plus: none is installed");
}

std::string recordFailureText() {
    return "the upload is not in the record of uploads, " + std::string(uploadRecordName) + ": " +
           std::strerror(errno);
}

void removeEncodingBatch(RunState& state) { runCommand("del dummy1.bat", state.stationLock); }

int runJob(RunState& state) {
    Console& screen = console();
    screen.setColors(7, 0);
    screen.clearWindow();
    screen.locate(5, 10);
    screen.printLine(" KWIKUP>  A few moments please!");
    if (const std::string notice = lookalikeNotice(); !notice.empty()) screen.printLine(" KWIKUP>  " + notice);
    const int batchStatus = carryOutEncodingBatch(state);
    if (batchStatus == 0 && !recordJob(state)) screen.printLine(" KWIKUP>  " + recordFailureText());
    // The batch's last messages stay readable a moment.
    screen.pause(2);
    removeEncodingBatch(state);
    return batchStatus;
}

}  // namespace kwikup
