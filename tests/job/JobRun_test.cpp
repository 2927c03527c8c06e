/*
 * Runs the job with COMSPEC naming a small shell script, so no real batch is carried out and the
 * commands meant for the interpreter can be read back from a file. runJob gives two of them,
 * dummy1 and then the deletion of dummy1.bat, and returns the status of the first. endProgram
 * leaves by throwing ProgramExit, which the tests catch before they look at the screen and the
 * clock.
 */
#include "console/Console.h"
#include "job/JobRun.h"
#include "run/FailureTrap.h"
#include "support/EnvironmentVariable.h"
#include "support/ScreenText.h"
#include "support/StationTest.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace kwikup {
namespace {

using testing::rowText;

class JobRunTest : public testing::StationTest {
protected:
    JobRunTest() {
        station.writeProgram("recorder", "#!/bin/sh\necho \"$*\" >> commands\n");
        screen.setColors(4, 7);
        // Stands in row 1, above the text window, to show that the waiting screen leaves the title
        // alone.
        screen.printLine("title");
        screen.setColors(14, 9);
        screen.setTextWindow(2, 24);
        armFailureTrap(state);
    }

    testing::EnvironmentVariable comspec{"COMSPEC", (station.path() / "recorder").string()};
};

TEST_F(JobRunTest, ShowsTheWaitingScreenRunsTheBatchAndRemovesIt) {
    runJob(state);
    EXPECT_THROW(endProgram(state), ProgramExit);
    EXPECT_EQ(station.read("commands"), "/C dummy1\n/C del dummy1.bat\n");
    EXPECT_EQ(rowText(screen, 1, 1, 5), "title");
    EXPECT_EQ(rowText(screen, 5), std::string(9, ' ') + " KWIKUP>  A few moments please!" + std::string(40, ' '));
    EXPECT_EQ(screen.cell(5, 10).attribute, 0x07);
    EXPECT_EQ(screen.cell(24, 80).attribute, 0x07);
    // The terminal is handed over once for each of the two commands.
    EXPECT_EQ(device.handOvers, 2);
    // The batch writes from the row below the message.
    EXPECT_EQ(device.shownCursor.row, 6);
    EXPECT_EQ(device.shownCursor.column, 1);
    EXPECT_EQ(device.now, 36u);
    EXPECT_TRUE(device.released);
    EXPECT_EQ(device.bells, 0);
}

TEST_F(JobRunTest, AKeyCutsThePauseShort) {
    device.typeLater("x", 4);
    runJob(state);
    EXPECT_THROW(endProgram(state), ProgramExit);
    EXPECT_EQ(device.now, 4u);
    EXPECT_EQ(station.read("commands"), "/C dummy1\n/C del dummy1.bat\n");
}

// The batch's exit status tells how the job went; the batch is removed in any case.
TEST_F(JobRunTest, GivesTheBatchsExitStatus) {
    // Gives 1 for dummy1 alone; the del run gives 0, which must not replace the job's status.
    station.writeProgram("failing", "#!/bin/sh\necho \"$*\" >> commands\n[ \"$2\" = dummy1 ] && exit 1\nexit 0\n");
    testing::EnvironmentVariable failing("COMSPEC", (station.path() / "failing").string());
    EXPECT_EQ(runJob(state), 1);
    EXPECT_EQ(station.read("commands"), "/C dummy1\n/C del dummy1.bat\n");
    testing::EnvironmentVariable recorder("COMSPEC", (station.path() / "recorder").string());
    EXPECT_EQ(runJob(state), 0);
}

}  // namespace
}  // namespace kwikup
