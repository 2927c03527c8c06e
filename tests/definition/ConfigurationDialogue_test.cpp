/*
 * Drives the configuration dialogue with queued keys and compares the resulting screen, the state
 * and the bytes of format.def. The fixture tests call runConfigurationDialogue directly on a
 * prepared screen; the last two go through runProgram, to show how the definition file steers a
 * whole run. In both, the keys are queued before the call, so their order must match the order of
 * the prompts: first footer, second footer, then one key for the closing pause.
 */
#include "console/Console.h"
#include "definition/ConfigurationDialogue.h"
#include "run/RunSequence.h"
#include "support/EnvironmentVariable.h"
#include "support/FakeConsoleDevice.h"
#include "support/ScreenText.h"
#include "support/StationDirectory.h"
#include "support/StationTest.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

using testing::extendedKey;
using testing::FakeConsoleDevice;
using testing::rowText;
using testing::StationDirectory;

const std::string dialogueFile = "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n";

class ConfigurationDialogueTest : public testing::StationTest {
protected:
    ConfigurationDialogueTest() {
        screen.setColors(14, 9);
        screen.clearWindow();
        screen.setTextWindow(2, 24);
    }
};

TEST_F(ConfigurationDialogueTest, ShowsItsScreenAndWritesTheFile) {
    device.typeText("A\rB\r");
    // An extended key, which carries no character, must also count as "any key". It arrives at
    // tick 5, and the clock standing at 5 afterwards shows that the dialogue waited for it.
    device.typeLater(extendedKey(72), 5);
    runConfigurationDialogue(state);
    EXPECT_EQ(rowText(screen, 3), std::string(28, ' ') + "Configuration KWIKUP" + std::string(32, ' '));
    EXPECT_EQ(rowText(screen, 5, 1, 63), " First we have to configurate;it is possible to add two lines  ");
    EXPECT_EQ(rowText(screen, 6, 1, 32), " to every message.For instance: ");
    EXPECT_EQ(rowText(screen, 8, 1, 42), " Please send ERR.files to OWNCALL@HOMEBBS ");
    EXPECT_EQ(rowText(screen, 9, 1, 18), " Best 73's Quabo. ");
    EXPECT_EQ(rowText(screen, 11, 1, 13), " 1st line: A ");
    EXPECT_EQ(rowText(screen, 12, 1, 13), " 2nd line: B ");
    EXPECT_EQ(rowText(screen, 14, 1, 27), " Strike any key when ready ");
    for (int row : {2, 4, 7, 10, 13, 15}) EXPECT_EQ(rowText(screen, row), std::string(80, ' ')) << row;
    // Column 12 holds the typed A. Its attribute is foreground 14 in the low four bits and
    // background 9 cut to three bits, 9 & 7 = 1, above them: 0x1E.
    EXPECT_EQ(screen.cell(11, 12).attribute, 0x1E);
    EXPECT_EQ(station.read("format.def"), dialogueFile);
    EXPECT_EQ(device.now, 5u);
}

// Two bare Enters are valid answers and give empty footers. Nothing of the old file may survive,
// neither SB ALL nor the old footers nor the spelling of its markers.
TEST_F(ConfigurationDialogueTest, ReplacesEveryLineAndLeavesTheDestinationEmpty) {
    station.write("format.def", "@@TOP\r\nSB ALL\r\nx\r\ny\r\n@@BOTTOM\r\nold 1\r\nold 2\r\n/ex\r\n");
    device.typeText("\r\rk");
    RunState fresh;
    runConfigurationDialogue(fresh);
    EXPECT_EQ(station.read("format.def"), "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\n\r\n\r\n/EX\r\n");
}

TEST_F(ConfigurationDialogueTest, ALongFirstLineRunsOntoTheNextRowAndTheSecondPromptOverwritesIt) {
    const std::string first(75, 'f');
    device.typeText(first + "\rB\rk");
    runConfigurationDialogue(state);
    // 75 characters from column 12 reach column 6 of row 12; "2nd line: B" covers columns 2 to 12.
    EXPECT_EQ(rowText(screen, 12, 1, 13), "f2nd line: B ");
    // Only the screen loses characters to the second prompt; the stored footer keeps all 75.
    EXPECT_EQ(state.definitionLines.slot(6), first);
}

// A footer goes into every message: one the mailbox would obey, or the encoder fill in, is
// refused below its prompt and asked again.
TEST_F(ConfigurationDialogueTest, AFooterTheMailboxOrTheEncoderWouldActOnIsAskedAgain) {
    // Each refused footer is followed by its replacement, so the queue reads refused, A, refused,
    // B, and k for the closing pause. The lower-case /ex with text behind it shows that neither
    // case nor a longer line gets past the check.
    device.typeText("/ex-files welcome\rA\r%p of %q\rB\rk");
    runConfigurationDialogue(state);
    EXPECT_EQ(device.bells, 2);
    // One frame is kept for each refusal, because the message is gone again by the end: row 13 is
    // blank in the final screen.
    ASSERT_EQ(device.framesWhenPausing.size(), 2u);
    EXPECT_EQ(rowText(device.framesWhenPausing[0], 12, 1, 66),
              " A MAILBOX ENDS THE MESSAGE AT A LINE BEGINNING WITH /EX OR /AB!! ");
    EXPECT_EQ(rowText(device.framesWhenPausing[1], 13, 1, 63),
              " 7PLUS FILLS IN %O %o %n %N %p %P %q %Q AND %% IN EVERY PART!! ");
    EXPECT_EQ(rowText(screen, 11, 1, 13), " 1st line: A ");
    EXPECT_EQ(rowText(screen, 12, 1, 13), " 2nd line: B ");
    EXPECT_EQ(rowText(screen, 13), std::string(80, ' '));
    EXPECT_EQ(station.read("format.def"), dialogueFile);
}

// A hand-edited definition file whose footer the mailbox would obey ends the run at once:
// no job file is written.
TEST(ConfigurationDialogueRun, AHandEditedFooterTheMailboxWouldObeyEndsTheRunBeforeTheQuestions) {
    testing::EnvironmentVariable quietInterpreter("COMSPEC", "/bin/true");
    StationDirectory station;
    station.write("format.def", "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\n/EX\r\nB\r\n/EX\r\n");
    testing::FakeConsole console;
    FakeConsoleDevice& device = console.device;
    RunState state;
    device.typeText("x");
    // These answers must stay unused. They are queued so that a run which wrongly went on would
    // find its questions answered and could reach the job files, whose absence is checked below.
    device.typeText("SB ALL\rtool.zip\r\r");
    runProgram(state);
    EXPECT_EQ(rowText(console.screen, 3, 1, 23), " LINE 6 OF FORMAT.DEF: ");
    EXPECT_EQ(rowText(console.screen, 4, 1, 66), " A MAILBOX ENDS THE MESSAGE AT A LINE BEGINNING WITH /EX OR /AB!! ");
    EXPECT_EQ(device.bells, 1);
    EXPECT_FALSE(station.exists("dummy2.txt"));
    EXPECT_FALSE(station.exists("dummy1.bat"));
    EXPECT_TRUE(device.released);
}

TEST(ConfigurationDialogueRun, F2OnAFirstRunWritesTheFileAndTheRunReadsItBack) {
    testing::EnvironmentVariable quietInterpreter("COMSPEC", "/bin/true");
    StationDirectory station;
    testing::FakeConsole console;
    FakeConsoleDevice& device = console.device;
    RunState state;
    // Extended code 60 is F2, which opens the dialogue. A, B and k serve the dialogue, and the
    // Enter after them leaves the destination empty.
    device.type({extendedKey(60)});
    device.typeText("A\rB\rk");
    device.typeText("\rtool.zip\r\r");
    runProgram(state);
    EXPECT_EQ(station.read("format.def"), dialogueFile);
    EXPECT_EQ(state.definitionLines.slot(7), "B");
    EXPECT_EQ(state.destination(), "");
    EXPECT_EQ(device.bells, 0);
    EXPECT_TRUE(device.released);
}

}  // namespace
}  // namespace kwikup
