/*
 * Carries out the mailbox commands that need no run state: changed settings are stored, then the
 * queue is listed or handed to the delivery, and the outcome becomes an exit status for scripts.
 */
#include "run/DeliveryRun.h"

#include "delivery/Delivery.h"
#include "platform/WholeWrite.h"

#include <unistd.h>

namespace kwikup {

int runDeliveryCommand(const CommandLine& line) {
    // Changes are stored first, and a refused one ends the command before the queue is touched.
    if (!line.mailboxChanges.empty()) {
        if (std::optional<std::string> problem = changeMailboxSettings(line.mailboxChanges, line.forEveryStation)) {
            writeWhole(STDERR_FILENO, "kwikup: " + *problem + "\n");
            return exitStatus::usage;
        }
    }
    if (line.action == CommandLine::Action::listQueue) return listQueue() ? exitStatus::done : exitStatus::jobFailed;
    // With neither action asked for, keeping the settings was the whole job.
    if (line.action != CommandLine::Action::deliver) return exitStatus::done;
    switch (deliverUploads(DeliveryRequest{line.verify, line.transcript})) {
    case DeliveryOutcome::delivered: return exitStatus::done;
    case DeliveryOutcome::notConfigured: return exitStatus::mailboxNotConfigured;
    case DeliveryOutcome::loginRefused: return exitStatus::loginRefused;
    case DeliveryOutcome::messageRefused: return exitStatus::messageRefused;
    case DeliveryOutcome::connectionLost: return exitStatus::connectionLost;
    case DeliveryOutcome::verificationFailed: return exitStatus::verificationFailed;
    case DeliveryOutcome::stationFailed: return exitStatus::jobFailed;
    }
    return exitStatus::jobFailed;
}

}  // namespace kwikup
