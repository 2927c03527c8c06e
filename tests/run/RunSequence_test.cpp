/*
 * Plays whole runs of the program with scripted keys, then checks the screen, the files in the
 * station directory and what the fake device recorded. Keys must be scripted before the run, since
 * the fake clock moves only while the program waits. The first group goes through runProgram,
 * where many failures end in the trap's message and pause. The second throws failures and breaks
 * straight into runUnderTrap and reads the closing text from standard output.
 */
#include "console/Console.h"
#include "files/TextFile.h"
#include "run/FailureTrap.h"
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

// Exactly 80 characters, because it is compared with a whole screen row.
const std::string titleBar = "              KWIKUP       Ver. 1.4 (English version)       QZ0XWV              ";
// 40 characters long, so tests either add 40 spaces for the whole row or compare columns 1 to 40
// only.
const std::string trapMessage = "Try again and don't forget to configure!";
// Eight lines: the second is the destination, which a completed run replaces, and the sixth and
// seventh are the footer lines.
const std::string configuredFile =
    "@@top\r\nSB ALL\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n";

class RunSequenceTest : public testing::StationTest {
protected:
    void run() { runProgram(state); }
};

TEST_F(RunSequenceTest, TheStartScreenWaitsForAKey) {
    // With no key scripted, the first wait without a deadline throws, which leaves the start
    // screen as it stood at that moment.
    EXPECT_THROW(run(), testing::KeyScriptExhausted);
    EXPECT_EQ(rowText(screen, 1), titleBar);
    EXPECT_EQ(screen.cell(1, 1).attribute, 0x74);
    EXPECT_EQ(rowText(screen, 3), " Strike any key to proceed or" + std::string(51, ' '));
    EXPECT_EQ(rowText(screen, 4), " press F2 to make the configuration file" + std::string(40, ' '));
    EXPECT_EQ(screen.cell(3, 2).attribute, 0x1E);
    // The last cell lies below the text window of rows 2 to 24, so this shows that the colour
    // covers the whole screen.
    EXPECT_EQ(screen.cell(25, 80).attribute, 0x1E);
    EXPECT_EQ(screen.windowTop(), 2);
    EXPECT_EQ(screen.windowBottom(), 24);
    EXPECT_TRUE(state.trap.trapArmed);
    EXPECT_FALSE(device.shownCursor.visible);
}

TEST_F(RunSequenceTest, WithoutADefinitionFileAnyKeyButF2EndsInTheTrap) {
    // Scan codes 59 and 61 are F1 and F3, the neighbours of F2, and "\x03" is Ctrl-C, which counts
    // as an ordinary key here.
    for (const Key& key : {Key("x"), Key("\r"), extendedKey(59), extendedKey(61), Key("\x03")}) {
        StationDirectory fresh;
        testing::FakeConsole freshConsole;
        FakeConsoleDevice& freshDevice = freshConsole.device;
        Console& freshScreen = freshConsole.screen;
        RunState freshState;
        freshDevice.type({key});
        runProgram(freshState);
        EXPECT_EQ(rowText(freshScreen, 1), titleBar);
        EXPECT_EQ(rowText(freshScreen, 2), trapMessage + std::string(40, ' '));
        EXPECT_EQ(rowText(freshScreen, 3), std::string(80, ' '));
        EXPECT_EQ(freshScreen.cell(2, 1).attribute, 0x1E);
        EXPECT_EQ(freshDevice.bells, 1);
        // The clock starts at 0 and the key is there at once, so the 55 ticks, about three
        // seconds, are the trap's pause run to its end.
        EXPECT_EQ(freshDevice.now, 55u);
        EXPECT_TRUE(freshDevice.released);
        EXPECT_EQ(freshDevice.standardOutput, "");
        EXPECT_TRUE(fresh.empty());
    }
}

TEST_F(RunSequenceTest, AKeyDuringTheTrapsPauseEndsIt) {
    device.type({"x"});
    // The pause would last until tick 55; the key at tick 7 cuts it short, so the clock stops at
    // 7.
    device.typeLater("y", 7);
    run();
    EXPECT_EQ(device.now, 7u);
    EXPECT_TRUE(device.released);
}

TEST_F(RunSequenceTest, AShortDefinitionFileEndsInTheTrapAndIsLeftAsItWas) {
    // One line short of a complete file: the closing /EX is missing.
    const std::string sevenLines = "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB";
    station.write("format.def", sevenLines);
    device.type({"x"});
    run();
    EXPECT_EQ(rowText(screen, 2, 1, 40), trapMessage);
    EXPECT_EQ(station.read("format.def"), sevenLines);
    EXPECT_FALSE(textFile().isOpen());
}

TEST_F(RunSequenceTest, AConfiguredStationWritesTheJobFilesWithThisRunsDestination) {
    // COMSPEC names the command interpreter. /bin/true does nothing and reports success, so the
    // run goes on without a batch line being carried out.
    testing::EnvironmentVariable quietInterpreter("COMSPEC", "/bin/true");
    station.write("format.def", configuredFile);
    device.type({"x"});
    // Three answers, each ended by Enter: destination, file name and description.
    device.typeText("SP QZ0XWV@DB0ABC\rc:\\progs\\tool.zip\rTest file\r");
    run();
    EXPECT_EQ(state.definitionLines.slot(6), "A");
    EXPECT_EQ(station.read("format.def"),
              "@@top\r\nSP QZ0XWV@DB0ABC\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n");
    // The heading has the file name without its path and in capitals. The 41 characters reach just
    // into the line after the blank one: 18 + 18 + 2 + 3. A missing file becomes an empty text and
    // fails the comparison.
    EXPECT_EQ(station.read("dummy2.txt").value_or("").substr(0, 41), "SP QZ0XWV@DB0ABC\r\nInfo TOOL.ZIP 7+\r\n\r\n   ");
    EXPECT_TRUE(station.exists("dummy1.bat"));
    EXPECT_EQ(station.read("error.bat"), "\r\ndel dummy2.txt\r\nexit 2\r\n");
    EXPECT_EQ(state.uploadName, "TOOL.upl");
    EXPECT_EQ(device.bells, 0);
}

TEST_F(RunSequenceTest, AShortBareNameEndsInTheTrapWithTheMailWrittenAndTheDefinitionFileUnchanged) {
    station.write("format.def", configuredFile);
    device.type({"x"});
    device.typeText("SP NEW\rc:\\a.b\rTest\r");
    run();
    EXPECT_EQ(rowText(screen, 2, 1, 40), trapMessage);
    // Shows the order of the work: the mail text already has the new destination, while the
    // definition file still says SB ALL and neither batch file exists.
    EXPECT_EQ(station.read("format.def"), configuredFile);
    EXPECT_EQ(station.read("dummy2.txt").value_or("").substr(0, 21), "SP NEW\r\nInfo A.B 7+\r\n");
    EXPECT_FALSE(station.exists("dummy1.bat"));
    EXPECT_FALSE(station.exists("error.bat"));
}

TEST_F(RunSequenceTest, KeyboardInputThatEndsAtTheStartScreenEndsTheProgramQuietly) {
    device.terminalKeyboard = false;
    // With an empty script the keyboard has ended from the start, so waits return without a key
    // instead of throwing.
    device.endAfterScript = true;
    run();
    EXPECT_TRUE(device.released);
    EXPECT_EQ(device.standardOutput, "");
    // The trap would have blanked this row, so the prompt still standing here shows that it did
    // not run.
    EXPECT_EQ(rowText(screen, 3, 1, 29), " Strike any key to proceed or");
}

// Each test throws from the action given to runUnderTrap and swallows ProgramExit. The checks
// after the catch carry the test, since a plain return would pass the try block too.
class FailureRoadsTest : public RunSequenceTest {};

TEST_F(FailureRoadsTest, AnInternalFailureIsReportedWithItsLocationAndTheClosingPrompt) {
    armFailureTrap(state);
    // Answers the closing prompt. It comes late because keys within the first ticks after the
    // prompt are dropped, as the break test shows with tick 4.
    device.typeLater("k", 20);
    try {
        runUnderTrap(state, [] { throw RunFailure(300, "compactTexts"); });
    } catch (const ProgramExit&) {
    }
    // Number 300 has no text of its own, unlike 53 and 5 in the tests below.
    EXPECT_EQ(device.standardOutput, "\r\nUnprintable error in compactTexts\r\n\r\nHit any key to return to system\r\n");
    EXPECT_EQ(state.trap.pendingFailure, 300);
    EXPECT_TRUE(device.released);
}

TEST_F(FailureRoadsTest, AFailureWhileTheTrapRunsIsReported) {
    armFailureTrap(state);
    // Stands for a failure raised by the trap's own work: it must be reported at once, without
    // entering the trap and ringing the bell again.
    state.trap.trapRunning = true;
    device.stdoutIsConsole = false;
    try {
        runUnderTrap(state, [] { throw RunFailure(53, "openForInput"); });
    } catch (const ProgramExit&) {
    }
    EXPECT_EQ(device.standardOutput, "\r\nFile not found in openForInput\r\n");
    EXPECT_EQ(device.bells, 0);
}

TEST_F(FailureRoadsTest, AFailureBeforeTheTrapIsArmedIsReported) {
    device.stdoutIsConsole = false;
    try {
        runUnderTrap(state, [] { throw RunFailure(5, "setColors"); });
    } catch (const ProgramExit&) {
    }
    EXPECT_EQ(device.standardOutput, "\r\nIllegal function call in setColors\r\n");
}

TEST_F(FailureRoadsTest, TheBreakEndingWritesBreakAtTheCursorAndAwaitsAKey) {
    armFailureTrap(state);
    screen.setTextWindow(2, 24);
    screen.locate(17, 18);
    // Typed ahead at tick 0, so both are thrown away and cannot answer the prompt. Only "z"
    // counts, which is why the clock ends at 30.
    device.type({"a", "b"});
    // A key typed straight after the prompt, a fifth of a second on, is dropped too.
    device.typeLater("y", 4);
    device.typeLater("z", 30);
    try {
        runUnderTrap(state, [] { throw BreakRequested{}; });
    } catch (const ProgramExit&) {
    }
    EXPECT_EQ(device.standardOutput, "*Break*\r\nHit any key to return to system\r\n");
    ASSERT_FALSE(device.standardOutputPositions.empty());
    EXPECT_EQ(device.standardOutputPositions[0].row, 17);
    EXPECT_EQ(device.standardOutputPositions[0].column, 18);
    EXPECT_EQ(device.now, 30u);
    EXPECT_EQ(device.bells, 0);
    EXPECT_TRUE(device.released);
}

TEST_F(FailureRoadsTest, WithRedirectedStreamsTheBreakEndingDoesNotWait) {
    // One redirected stream is enough: the first pass has a piped keyboard, the second a
    // redirected output. No key is scripted, so a wait without a deadline would throw
    // KeyScriptExhausted past the catch and fail the test.
    for (bool keyboardIsTerminal : {false, true}) {
        testing::FakeConsole quietConsole;
        FakeConsoleDevice& quiet = quietConsole.device;
        quiet.terminalKeyboard = keyboardIsTerminal;
        quiet.stdoutIsConsole = !keyboardIsTerminal;
        RunState quietState;
        try {
            runUnderTrap(quietState, [] { throw BreakRequested{}; });
        } catch (const ProgramExit&) {
        }
        EXPECT_EQ(quiet.standardOutput, "*Break*");
        EXPECT_TRUE(quiet.released);
    }
}

}  // namespace
}  // namespace kwikup
