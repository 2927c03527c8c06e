/*
 * Runs whole batches and single command lines through the interpreter and compares what is shown,
 * what is left on disk and which errorlevel remains. The file commands work on real files in a
 * temporary station directory that is the current one, while the starting of programs is replaced
 * by a function that records the request and gives back a prepared outcome. Screen text, echo
 * state and errorlevel carry over from one run to the next, so tests with several cases reset what
 * they compare. The last tests cover links, a FIFO and random batches, which need a confined run.
 */
#include "Interpreter.h"
#include "ProgramSearch.h"
#include "platform/LetterCase.h"

#include "support/BatchPaths.h"
#include "support/Confinement.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kwikup {
namespace {

namespace fs = std::filesystem;

// Collects what is shown in a string. The descriptor of -1 says that there is no open file behind
// it, and a program started without redirection gets the same -1 as its standard output.
class StringOutput : public Output {
public:
    void write(std::string_view written) override { text += written; }
    int descriptor() const override { return -1; }

    std::string text;
};

using Files = std::map<std::string, std::string>;

// Every file below the station directory by its path there, with its content.
Files filesOf(const testing::StationDirectory& station) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(station.path())) {
        // Directories are passed over, so an empty one leaves no trace in the result: a test that
        // deletes all the files in "sub" can expect an empty map.
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), station.path()).generic_string()] =
                station.read(fs::relative(entry.path(), station.path()).string()).value_or("(unreadable)");
        }
    }
    return files;
}

// Makes the directories on the way first. A table row that needs a directory therefore just lists
// a file in it, such as "sub/x" with no content.
void makeFiles(const testing::StationDirectory& station, const Files& files) {
    for (const auto& [name, content] : files) {
        fs::create_directories((station.path() / name).parent_path());
        station.write(name, content);
    }
}

// Gives each test its own station directory and an interpreter that starts no real process.
// Requests pile up in "started", and "outcome" is what each of them returns until a test sets
// another.
class InterpreterTest : public ::testing::Test {
protected:
    std::string runBatch(const std::vector<std::string>& lines) {
        // Output and errors go to the same screen, so their order against each other is checked
        // too. The text returned is all that has gathered since the last clear, not just that of
        // this run.
        carryOutBatch(interpreter, lines, screen, screen);
        return screen.text;
    }

    testing::StationDirectory station;
    StringOutput screen;
    Interpreter interpreter;
    std::vector<ChildProgram> started;
    ChildOutcome outcome;

    void SetUp() override {
        interpreter.startProgram = [this](const ChildProgram& program) {
            started.push_back(program);
            // Only a redirected program has a descriptor here. Five bytes are written to it during
            // the call, so that a test can find "out" in the target file afterwards.
            if (program.standardOutput >= 0) {
                EXPECT_EQ(::write(program.standardOutput, "out\r\n", 5), 5);
            }
            return outcome;
        };
    }
};

TEST_F(InterpreterTest, CarriesOutTheBatchCommands) {
    struct Case {
        std::string what;
        std::vector<std::string> lines;
        std::string shown;
    };
    // "echo" alone tells the state, "echo." gives an empty line, and "echo:off" prints the word
    // without switching anything. After ECHO ON the next command is shown behind the prompt. In
    // the malformed row five bad lines give five messages, and the batch still goes on to "after".
    const Case cases[] = {
        {"echo",
         {"@echo off", "echo:          KWIKUP", "echo.", "echo", "echo hello  world", "echo:off", "ECHO ON", "echo"},
         "          KWIKUP\r\n\r\nECHO is off\r\nhello  world\r\noff\r\nC:\\>echo\r\nECHO is on\r\n"},
        {"echo on shows the commands but not labels, empty lines and @ lines",
         {"rem note > made", ":label", "", "   ", "@echo quiet", "echo loud"},
         "C:\\>rem note > made\r\nquiet\r\nC:\\>echo loud\r\nloud\r\n"},
        {"goto", {"@echo off", "goto Skip", "echo:not shown", ":SKIP", "echo:shown"}, "shown\r\n"},
        {"goto with a colon", {"@echo off", "goto :skip", "echo:not shown", ":skip", "echo:shown"}, "shown\r\n"},
        {"goto backwards", {"@echo off", "goto two", ":one", "echo:one", "exit", ":two", "goto one"}, "one\r\n"},
        {"a missing label ends the batch", {"@echo off", "goto nowhere", "echo:not shown"}, "Label not found\r\n"},
        {"goto without a label", {"@echo off", "goto", "echo:not shown"}, "Label not found\r\n"},
        {"exit", {"@echo off", "echo:a", "exit", "echo:b"}, "a\r\n"},
        {"unknown commands are skipped", {"@echo off", "frobnicate now", "echo:after"},
         "Bad command or file name\r\nafter\r\n"},
        {"malformed lines are skipped",
         {"@echo off", "if exist", "if exist x", "if maybe x echo y", "echo a >", "type a | more", "echo:after"},
         "Syntax error\r\nSyntax error\r\nSyntax error\r\nSyntax error\r\nSyntax error\r\nafter\r\n"},
        {"if exist on a missing file",
         {"@echo off", "if not exist nothing.txt echo:missing", "IF EXIST nothing.txt echo:present",
          "if not exist a if not exist b echo:neither"},
         "missing\r\nneither\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.text.clear();
        // The "@echo off" of the case before is still in force, and the case about shown commands
        // needs echo on from its first line.
        interpreter.echo = true;
        EXPECT_EQ(runBatch(c.lines), c.shown);
    }
    // None of the cases may leave a file. This catches "rem note > made", whose redirection
    // belongs to the remark, and "echo a >", which has no target.
    EXPECT_TRUE(station.empty());
}

TEST_F(InterpreterTest, CarriesOutTheFileCommands) {
    struct Case {
        std::string what;
        Files before;
        std::vector<std::string> lines;
        std::string shown;
        Files after;
    };
    // The count is of files made, not of sources: joining three sources still shows 1.
    const std::string copied = "        1 file(s) copied\r\n";
    const std::string noneCopied = "        0 file(s) copied\r\n";
    // Ctrl-Z is copied like any other byte. When a.txt is both source and target, the result is
    // "AB", so the sources must be read before the target is replaced. A failed copy leaves an
    // older target as it was. "echo:x > 0" writes "x " with its blank, because only the sign and
    // the name are cut out. "frob > bad" leaves an empty file, since the target is opened before
    // the command proves unknown.
    const Case cases[] = {
        {"copy joins byte for byte", {{"a.txt", "A\r\n"}, {"b.txt", std::string("\x1a\0\xff", 3)}},
         {"copy a.txt+b.txt  out.txt"}, copied,
         {{"a.txt", "A\r\n"}, {"b.txt", std::string("\x1a\0\xff", 3)}, {"out.txt", std::string("A\r\n\x1a\0\xff", 6)}}},
        {"copy with blanks around +, in other case, over an older file",
         {{"a.txt", "A"}, {"b.txt", "B"}, {"out.txt", "an older and longer file"}},
         {"COPY A.TXT + B.TXT+ a.txt OUT.TXT /B"}, copied,
         {{"a.txt", "A"}, {"b.txt", "B"}, {"out.txt", "ABA"}}},
        {"copy onto one of its sources", {{"a.txt", "A"}, {"b.txt", "B"}}, {"copy a.txt+b.txt a.txt"}, copied,
         {{"a.txt", "AB"}, {"b.txt", "B"}}},
        {"copy of a pattern", {{"a.txt", "A"}, {"b.txt", "B"}, {"c.dat", "C"}}, {"copy *.TXT+c.dat all.dat"}, copied,
         {{"a.txt", "A"}, {"b.txt", "B"}, {"c.dat", "C"}, {"all.dat", "ABC"}}},
        {"copy with a missing source makes nothing", {{"a.txt", "A"}, {"out.txt", "old"}},
         {"copy a.txt+missing.txt out.txt"}, "File not found - missing.txt\r\n" + noneCopied,
         {{"a.txt", "A"}, {"out.txt", "old"}}},
        {"copy into a name that cannot be made", {{"a.txt", "A"}, {"sub/x", ""}},
         {"copy a.txt out*.txt", "copy a.txt sub", "copy a.txt nodir\\out.txt"},
         "File creation error\r\n" + noneCopied + "File creation error\r\n" + noneCopied + "File creation error\r\n" +
             noneCopied,
         {{"a.txt", "A"}, {"sub/x", ""}}},
        {"copy with too few or too many names", {{"a.txt", "A"}}, {"copy a.txt", "copy", "copy a.txt b.txt c.txt"},
         "Required parameter missing\r\nRequired parameter missing\r\nToo many parameters\r\n", {{"a.txt", "A"}}},
        {"del of a pattern in the current directory",
         {{"TOOL.upl", "1"}, {"other.UPL", "2"}, {"keep.uplx", "3"}, {"sub/OLD.UPL", "4"}}, {"del *.UPL"}, "",
         {{"keep.uplx", "3"}, {"sub/OLD.UPL", "4"}}},
        {"del of names", {{"dummy2.txt", "1"}, {"0", "2"}, {"sub/a", "3"}, {"sub/b", "4"}},
         {"del DUMMY2.TXT", "del 0", "erase sub\\*.*"}, "", {}},
        {"del of what is not there", {{"sub/a", "1"}}, {"del missing.txt", "del *.zzz", "del sub", "del", "del a:x"},
         "File not found\r\nFile not found\r\nAccess denied\r\nRequired parameter missing\r\nFile not found\r\n",
         {{"sub/a", "1"}}},
        {"redirection makes the file anew", {{"0", "older and longer"}},
         {"echo:hello >0", "echo:x > 0", "echo:more>>0"}, "", {{"0", "x \r\nmore\r\n"}}},
        {"failures are shown, not redirected", {}, {"copy missing+x out > 0", "frob > bad"},
         "File not found - missing\r\nBad command or file name\r\n", {{"0", noneCopied}, {"bad", ""}}},
        {"redirection to the devices", {}, {"echo:gone > nul", "echo:shown >CON"}, "shown \r\n", {}},
        {"redirection that cannot be made", {{"sub/a", ""}}, {"echo:x > nodir\\file", "echo:x > sub", "echo:x > a*"},
         "File creation error\r\nAccess denied\r\nFile creation error\r\n", {{"sub/a", ""}}},
        {"if exist with directories and case", {{"progs/TOOL.ZIP", "z"}},
         {"if exist C:PROGS\\tool.zip echo:found", "if not exist progs\\TOOL.ZIP echo:lost", "if exist progs echo:dir",
          "if exist PROGS\\*.ZIP echo:pattern", "if exist A:TOOL.ZIP echo:other drive"},
         "found\r\npattern\r\n", {{"progs/TOOL.ZIP", "z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by the case before would turn up in the comparison below, so the directory is
        // emptied, subdirectories included.
        for (const auto& entry : fs::directory_iterator(station.path())) fs::remove_all(entry.path());
        makeFiles(station, c.before);
        screen.text.clear();
        std::vector<std::string> lines = {"@echo off"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(runBatch(lines), c.shown);
        // The whole tree is compared, so a file too many fails the case just as a missing one
        // does.
        EXPECT_EQ(filesOf(station), c.after);
    }
}

// The encoding batch as kwikup writes it for the answer /<station>/files/My-Tool_v2.1.tar.gz,
// upper-cased, and the same file commands with host paths and switches.
TEST_F(InterpreterTest, TakesHostNamesAndPathsInTheFileCommands) {
    const std::string here = station.path().string();
    // The directory's own path is upper-cased as well, so each part of a host path has to be found
    // without regard to case, not just the file name.
    const std::string typed = upperCased(here) + "/FILES/MY-TOOL_V2.1.TAR.GZ";
    makeFiles(station, {{"files/My-Tool_v2.1.tar.gz", "Z"},
                        {"MY-TOOL_V2.1.TA.upl", "U"},
                        {"dummy2.txt", "M"},
                        {"other.upl", "O"}});
    // The file is found, so the goto is not taken. "U" and "M" are joined into tsthost.in, and the
    // count goes to the file 0, which a later line deletes; that is why only "coded" is shown.
    EXPECT_EQ(runBatch({"@echo off", "if not exist " + typed + " goto fout",
                        "copy MY-TOOL_V2.1.TA.upl+dummy2.txt  tsthost.in > 0", "del dummy2.txt", "del 0",
                        "del MY-TOOL_V2.1.TA.upl", "echo:coded", "exit", ":fout", "echo:not found"}),
              "coded\r\n");
    EXPECT_EQ(filesOf(station), (Files{{"files/My-Tool_v2.1.tar.gz", "Z"}, {"other.upl", "O"}, {"tsthost.in", "UM"}}));

    // The second run works on what the first one left, with tsthost.in among it, and only the
    // screen is cleared.
    screen.text.clear();
    // A name that names nothing yet keeps the DOS rules: a new file gets no long name.
    EXPECT_EQ(runBatch({"@echo off", "copy " + here + "/files/my-tool_v2.1.tar.gz+OTHER.UPL " + here + "/Joined.Bin /b",
                        "echo:more >>" + here + "/JOINED.BIN", "copy other.upl new.long.name",
                        "if exist files\\MY-TOOL_V2.1.TAR.GZ del " + here + "/files/MY-TOOL_V2.1.TAR.GZ /p",
                        "del /P " + here + "/TSTHOST.IN", "if not exist " + here + "/missing.tar.gz echo:missing"}),
              "        1 file(s) copied\r\nFile creation error\r\n        0 file(s) copied\r\nmissing\r\n");
    // "Z" and "O" make "ZO", and the append through JOINED.BIN reaches the same file, which keeps
    // the spelling it was made with. The blank in "more " stood before the >> sign. The two
    // deletions take effect in spite of the /p switch and the different case.
    EXPECT_EQ(filesOf(station), (Files{{"Joined.Bin", "ZOmore \r\n"}, {"other.upl", "O"}}));
}

TEST_F(InterpreterTest, StartsProgramsWithTheirArgumentsAndOutput) {
    // The file has to exist for the search to find it, but it is not run: the fixture's function
    // takes the call.
    station.writeProgram("7plus", "");
    runBatch({"@echo off", "7plus C:\\X\\TOOL.ZIP -sb 6000 -tb -j -k >0", "7PLUS  a\tb ", "7plus > nul"});
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0].path, "./7plus");
    // The redirection is gone from the arguments, and the backslash path reaches the program as it
    // was typed.
    EXPECT_EQ(started[0].arguments, (std::vector<std::string>{"C:\\X\\TOOL.ZIP", "-sb", "6000", "-tb", "-j", "-k"}));
    EXPECT_GE(started[0].standardOutput, 0);
    EXPECT_EQ(started[1].arguments, (std::vector<std::string>{"a", "b"}));
    // Without a redirection the screen's descriptor is handed on, which is -1 for StringOutput.
    EXPECT_EQ(started[1].standardOutput, -1);
    EXPECT_TRUE(started[2].arguments.empty());
    EXPECT_EQ(station.read("0"), "out\r\n");
    EXPECT_EQ(screen.text, "");
}

TEST_F(InterpreterTest, ReportsProgramsThatDoNotStartAndEndsOnCtrlC) {
    station.writeProgram("prog", "");
    struct Case {
        ChildOutcome outcome;
        std::string shown;
        int errorLevel;
    };
    // The first number of an outcome is the error of a start that failed, the second the exit
    // status of a program that ran. A failed start gives errorlevel 1 and the batch goes on.
    // Status 128 + SIGINT, which is 130, ends the batch, so "after" is missing there.
    const Case cases[] = {
        {{ENOENT, 0}, "Bad command or file name\r\nafter\r\n", 1},
        {{ENOEXEC, 0}, "Bad command or file name\r\nafter\r\n", 1},
        {{ENOMEM, 0}, "Program too big to fit in memory\r\nafter\r\n", 1},
        {{0, 3}, "after\r\n", 3},
        {{0, 128 + SIGINT}, "", 128 + SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        screen.text.clear();
        interpreter.errorLevel = 0;
        outcome = c.outcome;
        EXPECT_EQ(runBatch({"@echo off", "prog", "echo:after"}), c.shown);
        EXPECT_EQ(interpreter.errorLevel, c.errorLevel);
    }
}

// The errorlevel: a program's exit status, 1 after a copy that made nothing or a command
// that could not be carried out, 0 after a copy that made its file; `if errorlevel N`
// holds for N or more, and `exit N` ends with N.
TEST_F(InterpreterTest, KeepsTheErrorlevelForIfAndExit) {
    station.writeProgram("prog", "");
    station.write("a.txt", "A");
    struct Case {
        std::string what;
        int programStatus;
        std::vector<std::string> lines;
        std::string shown;
        int errorLevel;
    };
    // With status 3 the test for 4 fails, the one for 3 holds and "not errorlevel 4" holds, so "3"
    // and "n" are shown. "exit" takes numbers up to 255, and with 256 or a word the batch still
    // ends but the level stays. The failed copy sends its count to nul, while its message still
    // reaches the screen.
    const Case cases[] = {
        {"a program's status", 3, {"prog", "if errorlevel 4 echo:4", "if errorlevel 3 echo:3", "if not errorlevel 4 echo:n"},
         "3\r\nn\r\n", 3},
        {"a clean program", 0, {"prog", "if errorlevel 1 echo:failed", "echo:after"}, "after\r\n", 0},
        {"a copy that fails", 0, {"copy missing.txt+a.txt b.txt > nul", "if errorlevel 1 echo:failed"},
         "File not found - missing.txt\r\nfailed\r\n", 1},
        {"a copy that succeeds after a failed program", 2, {"prog", "copy a.txt b.txt > nul", "if errorlevel 1 echo:x"},
         "", 0},
        {"a bad command", 0, {"frobnicate", "if errorlevel 1 echo:failed"}, "Bad command or file name\r\nfailed\r\n", 1},
        {"a redirection that cannot be opened", 0, {"echo:x > nodir\\x", "if errorlevel 1 echo:failed"},
         "File creation error\r\nfailed\r\n", 1},
        {"exit with a number", 0, {"exit 7", "echo:not shown"}, "", 7},
        {"exit with the highest number", 5, {"prog", "exit 255"}, "", 255},
        {"exit with a number too high keeps the level", 5, {"prog", "exit 256"}, "", 5},
        {"a plain exit keeps the level", 5, {"prog", "exit"}, "", 5},
        {"exit with no number keeps the level", 5, {"prog", "exit now"}, "", 5},
        {"a bad level is a syntax error", 0, {"if errorlevel x echo:y", "if errorlevel -1 echo:y"},
         "Syntax error\r\nSyntax error\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.text.clear();
        interpreter.errorLevel = 0;
        // The 0 says that the program did start, so just its exit status is left to count.
        outcome = {0, c.programStatus};
        std::vector<std::string> lines = {"@echo off"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(runBatch(lines), c.shown);
        EXPECT_EQ(interpreter.errorLevel, c.errorLevel);
        // Only the copy that succeeds makes b.txt. It is removed after each case, so that no case
        // finds a file from an earlier one.
        std::error_code ignored;
        fs::remove(station.path() / "b.txt", ignored);
    }
}

TEST_F(InterpreterTest, FindsProgramsWithoutRegardToCase) {
    fs::create_directory("bin");
    for (std::string name : {"prog", "prog.bat", "Other.BAT", "script.exe", "plain", "plain.com", "bin/onpath",
                             "bin/prog", "bin/data.txt", "My.Long-Tool.sh"}) {
        station.write(name, "");
        // Batch files get no execute permission, because they must be found without it. "plain"
        // gets none so that the search passes over it and takes plain.com, and bin/data.txt none
        // so that even its full name finds nothing.
        if (!name.ends_with(".bat") && !name.ends_with(".BAT") && name != "plain" &&
            name != "bin/data.txt") {
            fs::permissions(name, fs::perms::owner_all);
        }
    }
    const std::vector<std::string> searchPath = {"bin"};
    struct Case {
        std::string name;
        std::optional<std::string> hostPath;
        bool batch;
    };
    // The current directory comes before the search path, so "prog" is ./prog although bin has one
    // too. A name with a directory is looked for there alone: "bin\other" finds nothing even
    // though Other.BAT lies in the current directory. "script.exex" finds script.exe because a DOS
    // extension is cut to three characters.
    const Case cases[] = {
        {"prog", "./prog", false},
        {"PROG", "./prog", false},
        {"other", "./Other.BAT", true},
        {"plain", "./plain.com", false},
        {"SCRIPT", "./script.exe", false},
        {"prog.bat", "./prog.bat", true},
        {"onpath", "bin/onpath", false},
        {"bin\\prog", "bin/prog", false},
        {"C:BIN\\ONPATH", "bin/onpath", false},
        {"BIN/ONPATH", "bin/onpath", false},
        {station.path().string() + "/BIN/PROG", (station.path() / "bin/prog").string(), false},
        {"MY.LONG-TOOL.SH", "./My.Long-Tool.sh", false},
        {"script.exex", "./script.exe", false},
        {"bin\\other", std::nullopt, false},
        {"data", std::nullopt, false},
        {"bin\\data.txt", std::nullopt, false},
        {"missing", std::nullopt, false},
        {"*.bat", std::nullopt, false},
        {"bin", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FoundProgram> found = findProgram(c.name, searchPath);
        // The found program is dereferenced below, so a wrong yes or no has to end the test here.
        ASSERT_EQ(found.has_value(), c.hostPath.has_value());
        if (found) {
            EXPECT_EQ(found->hostPath, *c.hostPath);
            EXPECT_EQ(found->batch, c.batch);
        }
    }
}

TEST_F(InterpreterTest, TakesComBeforeExeBeforeBatAndTheExactSpellingFirst) {
    fs::create_directory("kinds");
    fs::create_directory("cases");
    // "Prog" and "prog" side by side need a file system that tells upper from lower case.
    for (std::string name : {"kinds/prog.com", "kinds/prog.exe", "kinds/prog.bat", "cases/Prog", "cases/prog"}) {
        station.writeProgram(name, "");
    }
    auto hostPathOf = [](const std::string& name) {
        std::optional<FoundProgram> found = findProgram(name, {});
        return found ? found->hostPath : "(none)";
    };
    // Each removal uncovers the next kind in the order, so the three checks depend on being made
    // in this sequence.
    EXPECT_EQ(hostPathOf("kinds\\prog"), "kinds/prog.com");
    fs::remove("kinds/prog.com");
    EXPECT_EQ(hostPathOf("kinds\\prog"), "kinds/prog.exe");
    fs::remove("kinds/prog.exe");
    EXPECT_EQ(hostPathOf("kinds\\prog"), "kinds/prog.bat");
    EXPECT_EQ(hostPathOf("cases\\Prog"), "cases/Prog");
    EXPECT_EQ(hostPathOf("cases\\prog"), "cases/prog");
    // Neither file has this spelling, so the choice has to be a fixed one: "Prog" comes first in
    // byte order.
    EXPECT_EQ(hostPathOf("cases\\PROG"), "cases/Prog");
}

TEST_F(InterpreterTest, ABatchNamedInABatchTakesOverAndDoesNotReturn) {
    // The batch starts with an empty line, and its "goto end" has to look for the label among its
    // own lines, not those of the batch that named it.
    station.write("second.bat", "\r\necho:in second\r\ngoto end\r\necho:not shown\r\n:end\r\n");
    EXPECT_EQ(runBatch({"@echo off", "SECOND", "echo:not reached"}), "in second\r\n");
    // The second batch does not switch echo itself. It runs on with the state left by the first,
    // and that state is still there at the end.
    EXPECT_EQ(interpreter.echo, false);
}

TEST_F(InterpreterTest, TheCommandLineRunsABatchOrOneCommand) {
    station.write("dummy1.bat", "@echo off\r\necho:from the batch\r\n");
    carryOutCommandLine(interpreter, "dummy1", screen, screen);
    EXPECT_EQ(screen.text, "from the batch\r\n");
    screen.text.clear();
    // Echo is switched on to show that a single command from the command line is not printed
    // behind a prompt. A goto has no batch to search here and shows nothing, not even a missing
    // label.
    interpreter.echo = true;
    carryOutCommandLine(interpreter, "goto nowhere", screen, screen);
    carryOutCommandLine(interpreter, "del dummy1.bat", screen, screen);
    EXPECT_EQ(screen.text, "");
    EXPECT_TRUE(station.empty());
    // The line before has deleted dummy1.bat, so the same name is now unknown.
    carryOutCommandLine(interpreter, "dummy1", screen, screen);
    EXPECT_EQ(screen.text, "Bad command or file name\r\n");
}

TEST_F(InterpreterTest, ShowsFailuresApartFromTheOutputAndWritesThroughNoLinkIntoNoFifo) {
    station.write("victim", "victim");
    station.write("a", "A");
    station.write("b", "B");
    // Both output names are links to "victim" at first. A write that followed either of them would
    // change that file, which is compared at the end.
    fs::create_symlink(station.path() / "victim", "0");
    fs::create_symlink(station.path() / "victim", "tsthost.in");
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    StringOutput errors;
    // Errors go to an output of their own here. The first copy puts its count into 0. The second
    // finds no regular file in "fifo", shows a count of 0 and leaves tsthost.in at "AB". Writing
    // to the FIFO has to be refused without waiting, because an ordinary open for writing blocks
    // until there is a reader.
    carryOutBatch(interpreter,
                  {"@echo off", "copy a+b tsthost.in > 0", "copy fifo+a tsthost.in", "echo:x > fifo", "frob >> 0",
                   "echo:done"},
                  screen, errors);
    EXPECT_EQ(screen.text, "        0 file(s) copied\r\ndone\r\n");
    EXPECT_EQ(errors.text, "File not found - fifo\r\nAccess denied\r\nBad command or file name\r\n");
    EXPECT_EQ(station.read("victim"), "victim");
    // symlink_status looks at the entry itself and does not follow it, so this shows that the link
    // was replaced by a file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("0")));
    // "frob >> 0" opened the file for appending but added nothing, since its message went to the
    // errors.
    EXPECT_EQ(station.read("0"), "        1 file(s) copied\r\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("tsthost.in")));
    EXPECT_EQ(station.read("tsthost.in"), "AB");
}

TEST_F(InterpreterTest, AppendsOntoNoLink) {
    station.write("victim", "victim");
    fs::create_symlink(station.path() / "victim", "log");
    StringOutput errors;
    // Making a file anew may replace a link, but appending has to keep the old content, so here
    // the link is refused and left in place.
    carryOutBatch(interpreter, {"@echo off", "echo:added >> log", "echo:done"}, screen, errors);
    EXPECT_EQ(screen.text, "done\r\n");
    EXPECT_EQ(errors.text, "Access denied\r\n");
    EXPECT_EQ(station.read("victim"), "victim");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("log")));
}

TEST_F(InterpreterTest, SurvivesMalformedBatches) {
    // The pieces hold no goto and no letter g to build one from, so no line made of them can jump
    // back and loop.
    const std::vector<std::string> pieces = {
        "@",  "echo", "echo.", "echo:", "if", "not", "exist", "copy", "del", "erase", "rem",  "exit", ":x",  ">",
        ">>", "<",    "|",     "+",     "*",  "?",   "*.*",   "a",    "B.TXT", "nul", "con", "\\",   "C:",  "A:",
        ".",  "..",   "\"",    "\x1a",  "\xff", "\t", "/b",    "prog", "other", "",    "0",   "a.b.c", "x>y"};
    // The lines really delete and overwrite files, so the test stops here unless it runs confined.
    ASSERT_TRUE(testing::runsConfined()) << "carries out random batch lines: run it through tests/support/confined";
    station.writeProgram("prog", "");
    // A fixed sequence, so that a failure can be repeated.
    unsigned state = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps by definition. The result
    // comes from the upper bits, because the low bits of such a generator repeat after a short
    // period. The bound must not be 0.
    auto next = [&state](std::size_t bound) {
        state = state * 1103515245u + 12345u;
        return static_cast<std::size_t>((state >> 16) % bound);
    };
    for (int batch = 0; batch < 300; ++batch) {
        // An earlier batch may have deleted or overwritten other.bat, so it is written anew for
        // each round.
        station.write("other.bat", "@echo off\r\necho:other\r\n");
        std::vector<std::string> lines;
        for (int line = 0; line < 12; ++line) {
            std::string text;
            // Takes 0 to 7 pieces, so empty lines occur too.
            for (std::size_t piece = next(8); piece > 0; --piece) {
                // Two statements: the order in which the operands of one `+` are worked out is
                // the compiler's choice, and the batches must be the same with every compiler.
                text += pieces[next(pieces.size())];
                // A blank follows two times out of three on average. Otherwise the pieces run
                // together, which gives words such as "del*.*".
                if (next(3) != 0) text += ' ';
            }
            // A line that might name something outside the directory is dropped, so a batch can
            // have fewer than 12 lines.
            if (testing::namesStayBelowTheDirectory(text)) lines.push_back(text);
        }
        interpreter.echo = next(2) == 0;
        // Nothing is expected of the text or the files, only that no exception gets out of the
        // interpreter.
        EXPECT_NO_THROW(carryOutBatch(interpreter, lines, screen, screen));
    }
}

TEST(BatchPathsTest, LetsThroughOnlyNamesBelowTheDirectory) {
    // Each of these has a slash, a backslash or "..". The slash may follow the command directly,
    // as in "del/dev/null", so looking at blank-separated words would not be enough. "del
    // sub/file" stays below the directory and is refused all the same: the check would rather drop
    // a harmless line than let a doubtful one through.
    for (const char* outside : {"del/dev/null", "erase/etc/*.*", "del\\x", "del:x\\", "copy x /y", "echo x>/y",
                                "copy a+\\b c", "if exist a del/x", "copy x ..", "del sub/file"}) {
        EXPECT_FALSE(testing::namesStayBelowTheDirectory(outside)) << outside;
    }
    // Wildcards, redirections and the C: prefix are let through, or the random batches would
    // hardly reach the file commands.
    for (const char* inside : {"del x", "copy a+b c > 0", "echo:x>>y", "erase *.*", "C:x", ""}) {
        EXPECT_TRUE(testing::namesStayBelowTheDirectory(inside)) << inside;
    }
}

}  // namespace
}  // namespace kwikup
