/*
 * Checks how the command interpreter is found and how a command line reaches it. findInterpreter
 * is fed hand-built environments, while the runCommand tests use a station directory where COMSPEC
 * names a small recording script. Two records are then compared: the script's own file shows what
 * the child received, and the fake device counts the handovers and supplies the cursor position
 * the child is supposed to have left. A command that cannot be started is expected as failure
 * number 5.
 */
#include "command/CommandRunner.h"
#include "console/Console.h"
#include "platform/files/DosPath.h"
#include "support/EnvironmentVariable.h"
#include "support/Failures.h"
#include "support/ScreenText.h"
#include "support/StationTest.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace kwikup {
namespace {

using testing::EnvironmentVariable;
using testing::failureOf;
using testing::rowText;

TEST(FindInterpreter, TheFirstEntrySpeltExactlyComspec) {
    struct Case {
        std::vector<std::string> entries;
        std::string path;
    };
    const Case cases[] = {
        {{"PATH=/bin", "COMSPEC=/opt/command", "COMSPEC=/second"}, "/opt/command"},
        {{"COMSPECX=/x", "comspec=/lower", "Comspec=/mixed", "COMSPEC=/right"}, "/right"},
        {{"COMSPEC="}, ""},
        {{"COMSPEC=C:\\COMMAND.COM"}, "C:\\COMMAND.COM"},
        // \COMMAND.COM of the current drive, the host's root, where no command.com lies.
        {{"COMSPECX=/x", "comspec=/lower"}, "/COMMAND.COM"},
        {{}, "/COMMAND.COM"},
    };
    // The argument has the shape of environ: pointers to NAME=value strings, closed by a null
    // pointer. They point into the case's own strings, which outlive the call.
    for (const Case& test : cases) {
        std::vector<char*> environment;
        for (const std::string& entry : test.entries) environment.push_back(const_cast<char*>(entry.c_str()));
        environment.push_back(nullptr);
        EXPECT_EQ(findInterpreter(environment.data()), test.path) << (test.entries.empty() ? "" : test.entries[0]);
    }
}

// A station whose interpreter is a script that writes down its arguments, one a line.
class CommandRunnerTest : public testing::StationTest {
protected:
    // The script ends with status 3 on purpose: the tests that run it expect runCommand to return
    // normally, so a command's exit status is not a failure.
    CommandRunnerTest() {
        station.writeProgram("recorder", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> arguments\nexit 3\n");
        screen.setColors(7, 0);
        screen.clearWindow();
        screen.setTextWindow(2, 24);
    }

    EnvironmentVariable comspec{"COMSPEC", (station.path() / "recorder").string()};
};

TEST_F(CommandRunnerTest, HandsTheLineToTheInterpreterBehindSlashC) {
    screen.locate(6, 1);
    const std::string longest(124, 'x');
    runCommand(longest);
    EXPECT_EQ(station.read("arguments"), "/C\n" + longest + "\n");
    EXPECT_EQ(device.handOvers, 1);
    EXPECT_EQ(device.shownCursor.row, 6);
    EXPECT_TRUE(device.shownCursor.visible);
    EXPECT_FALSE(screen.cursorVisible());
}

// One character over the longest line of the test above. The refusal comes before the console is
// handed over, hence no handover and no file from the script.
TEST_F(CommandRunnerTest, ALineOver124CharactersStartsNothing) {
    EXPECT_EQ(failureOf([] { runCommand(std::string(125, 'x')); }), 5);
    EXPECT_FALSE(station.exists("arguments"));
    EXPECT_EQ(device.handOvers, 0);
}

// The console is handed over before the start is known to fail, so it must be taken back on that
// path too: row 9, left by the child, has to arrive although runCommand throws.
TEST_F(CommandRunnerTest, AnInterpreterThatCannotStartFailsAfterTheConsoleIsTakenBack) {
    station.write("plain", "not a program");
    std::filesystem::create_directory(station.path() / "folder");
    for (const std::string name : {"missing", "plain", "folder", ""}) {
        EnvironmentVariable other("COMSPEC", name.empty() ? "" : (station.path() / name).string());
        device.cursorLeftByChild = CursorView{9, 3};
        EXPECT_EQ(failureOf([] { runCommand("dummy1"); }), 5) << name;
        EXPECT_EQ(screen.cursorRow(), 9) << name;
    }
    EXPECT_EQ(device.handOvers, 4);
}

TEST_F(CommandRunnerTest, WithoutComspecTheInterpreterIsCommandComInTheRoot) {
    EnvironmentVariable none("COMSPEC", std::nullopt);
    if (std::filesystem::exists(resolveDosName("\\COMMAND.COM"))) GTEST_SKIP() << "this host has a \\COMMAND.COM";
    EXPECT_EQ(failureOf([] { runCommand("dummy1"); }), 5);
}

// printLine on row 24 scrolls the text to row 23. A child cursor on row 25, below the window,
// scrolls once more, so the text ends on row 22 and the cursor on row 24. A position inside the
// window, such as 12,40, is taken as it is.
TEST_F(CommandRunnerTest, TheCursorWhereTheChildLeftItBecomesTheConsolesAndBelowTheWindowEndsALine) {
    screen.locate(24, 1);
    screen.printLine("last row of the window");
    device.cursorLeftByChild = CursorView{25, 1};
    runCommand("dummy1");
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(rowText(screen, 22, 1, 22), "last row of the window");

    device.cursorLeftByChild = CursorView{12, 40};
    runCommand("dummy1");
    EXPECT_EQ(screen.cursorRow(), 12);
    EXPECT_EQ(screen.cursorColumn(), 40);
}

}  // namespace
}  // namespace kwikup
