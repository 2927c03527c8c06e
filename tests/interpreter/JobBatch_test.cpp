/*
 * Runs the batch files that the job code writes through the real command interpreter and compares
 * the printed text, the exit status and the files left behind. The batches are produced once per
 * process and shared as strings; the tests copy them into their own station directory, lay job
 * files beside them and start "dummy1" through the fixture. The fixture puts a test encoder first
 * on PATH, catches standard output in a pipe and keeps the exit status until the next run. The
 * last test spawns the interpreter itself, because it has to signal a child that is still running.
 */
#include "ground/RunState.h"
#include "job/DerivedNames.h"
#include "job/JobBatchFiles.h"
#include "platform/processes/ChildProcess.h"
#include "support/EnvironmentVariable.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawn takes the environment as an argument, so the Ctrl+C test hands over this process's
// own.
extern char** environ;

namespace kwikup {
namespace {

namespace fs = std::filesystem;

// The batches exactly as kwikup writes them for the answer c:progs\tool.zip.
struct JobBatches {
    // Read back after the names are derived, so the expected texts carry the name as the batch
    // shows it, not as it was typed.
    std::string fileName;
    std::string encodeBatch;
    std::string cleanupBatch;
};

// The answer has a drive but no backslash after it, which in DOS terms is relative to the current
// directory of that drive. That is why the tests put the file at progs/tool.zip inside the
// station. Only strings leave this function, so nothing depends on the scratch directory once it
// returns.
JobBatches writtenJobBatches() {
    testing::StationDirectory scratch;
    RunState state;
    state.fileName = "c:progs\\tool.zip";
    deriveBaseName(state);
    deriveUploadName(state);
    writeBatchFiles(state);
    // A missing batch fails the tests that compare with it.
    return {state.fileName, scratch.read("dummy1.bat").value_or(""), scratch.read("error.bat").value_or("")};
}

// Written when a test first asks, not while the tests are being listed.
const JobBatches& jobBatches() {
    // A function-local static is initialised on the first call and kept, so later tests compare
    // with the same text without writing the batches again.
    static const JobBatches batches = writtenJobBatches();
    return batches;
}
// The batch appends this mail to the upload, so the tests look for these bytes at the end of
// tsthost.in.
const std::string infoMail = "the info mail\r\n";
const std::string definitionFile = "@@top\r\nSP ALL@WW\r\n";

using Files = std::map<std::string, std::string>;

// Maps each regular file below the station to its content, keyed by relative path with forward
// slashes, as in "progs/tool.zip". Comparing two such maps finds extra, lost and changed files at
// once. Directories are left out, so an empty progs would not show.
Files filesOf(const testing::StationDirectory& station) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(station.path())) {
        if (!entry.is_regular_file()) continue;
        std::string name = fs::relative(entry.path(), station.path()).generic_string();
        // A file that cannot be read still gets an entry, so the comparison fails instead of
        // overlooking it.
        files[name] = station.read(name).value_or("(unreadable)");
    }
    return files;
}

// The bundled interpreter, started as kwikup starts it, with the stand-in encoder first on
// PATH; returns what it wrote to its standard output.
class JobBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is copied into the new string before the variable changes, so the pointer
        // from getenv is no longer needed afterwards. An unset PATH counts as empty.
        const char* path = std::getenv("PATH");
        standInFirst.emplace("PATH", std::string(KWIKUP_STAND_IN_DIR) + ":" + (path == nullptr ? "" : path));
    }

    // Runs one command line to its end and returns its output. The pipe is read after the child
    // has ended, so the output must fit in the pipe's buffer; a command that writes more would
    // block and this call with it. The exit status goes to the member, where the next call
    // overwrites it.
    std::string runInterpreter(const std::string& commandLine) {
        int pipeEnds[2];
        // O_CLOEXEC keeps the pipe's own descriptors out of the started program; it gets the write
        // end as its standard output.
        EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        ChildOutcome outcome = runChildProgram({KWIKUP_COMMAND_PATH, {"/C", commandLine}, pipeEnds[1]});
        EXPECT_EQ(outcome.startError, 0);
        exitStatus = outcome.exitStatus;
        ::close(pipeEnds[1]);
        // The write end is closed by now. While this process held it open, read would wait for
        // more data instead of reporting the end with 0.
        std::string output;
        char buffer[4096];
        for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, count);
        ::close(pipeEnds[0]);
        return output;
    }

    testing::StationDirectory station;
    std::optional<testing::EnvironmentVariable> standInFirst;
    // Stays -1, which none of the expected statuses equals, until a run has finished.
    int exitStatus = -1;
};

TEST_F(JobBatchTest, TheJobBatchesTakeEachRoad) {
    // The batch deletes TOOL.upl by its full name. The three files with similar names check that
    // it takes neither a longer extension, another upload nor one in a subdirectory.
    const Files jobFiles = {{"dummy1.bat", jobBatches().encodeBatch},
                            {"error.bat", jobBatches().cleanupBatch},
                            {"dummy2.txt", infoMail},
                            {"format.def", definitionFile},
                            {"notes.uplx", "kept"},
                            {"other.UPL", "an upload not sent yet"},
                            {"progs/OLD.UPL", "kept"}};
    // One road through the batch: files laid over the common ones, the exact text on standard
    // output, the files that remain and the exit status. The remaining files are listed without
    // dummy1.bat, which the loop adds for the first comparison.
    struct Case {
        std::string what;
        Files added;
        std::string shown;
        Files left;
        int exitStatus;
    };
    // The roads end with status 0 after a good encoding, 1 from the batch's fail label and 2 from
    // error.bat. The info mail is in none of the remaining lists, as each road deletes it. The
    // older tsthost.in of the first case is longer than a short overwrite would cover, so leftover
    // bytes would be noticed; in the second it must survive untouched.
    const Case cases[] = {
        {"the file is found",
         {{"progs/tool.zip", "zip"}, {"tsthost.in", "an older and longer tsthost.in"}},
         "          KWIKUP   Program " + jobBatches().fileName + " has been coded\r\n",
         {{"progs/tool.zip", "zip"},
          {"tsthost.in", "stand-in upload of " + jobBatches().fileName + "\r\n" + infoMail},
          {"error.bat", jobBatches().cleanupBatch},
          {"format.def", definitionFile},
          {"notes.uplx", "kept"},
          {"other.UPL", "an upload not sent yet"},
          {"progs/OLD.UPL", "kept"}},
         0},
        {"the encoder fails, with an upload of an earlier run present",
         {{"progs/tool.zip", "zip"}, {"tsthost.in", "an older tsthost.in"}, {"encoder-fails", ""},
          {"TOOL.upl", "an upload of an earlier run"}},
         "          KWIKUP   Program " + jobBatches().fileName + " could not be coded; tsthost.in is unchanged\r\n",
         {{"progs/tool.zip", "zip"},
          {"tsthost.in", "an older tsthost.in"},
          {"encoder-fails", ""},
          {"error.bat", jobBatches().cleanupBatch},
          {"format.def", definitionFile},
          {"notes.uplx", "kept"},
          {"other.UPL", "an upload not sent yet"},
          {"progs/OLD.UPL", "kept"}},
         1},
        {"the file is missing",
         {},
         "\r\n" + jobBatches().fileName + " is not found,check the name or the path!\r\n",
         {{"error.bat", jobBatches().cleanupBatch},
          {"format.def", definitionFile},
          {"notes.uplx", "kept"},
          {"other.UPL", "an upload not sent yet"},
          {"progs/OLD.UPL", "kept"}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one station, so what the previous one left has to go first.
        for (const auto& entry : fs::directory_iterator(station.path())) fs::remove_all(entry.path());
        fs::create_directory("progs");
        // The common files go first, so a case can replace one of them by adding the same name.
        for (const Files* files : {&jobFiles, &c.added}) {
            for (const auto& [name, content] : *files) station.write(name, content);
        }
        EXPECT_EQ(runInterpreter("dummy1"), c.shown);
        EXPECT_EQ(exitStatus, c.exitStatus);
        // The batch does not delete itself, so it is expected here and gone after the separate del
        // below. The status was checked before that second run, which sets it anew.
        Files left = c.left;
        left["dummy1.bat"] = jobBatches().encodeBatch;
        EXPECT_EQ(filesOf(station), left);
        EXPECT_EQ(runInterpreter("del dummy1.bat"), "");
        EXPECT_EQ(filesOf(station), c.left);
    }
}

// Files a stranger's mail may leave in the station beside kwikup's own: the batch kwikup
// wrote runs, and the encoder kwikup names (KWIKUP_ENCODER), never a look-alike.
TEST_F(JobBatchTest, APlantedLookAlikeNeverRunsInPlaceOfWhatKwikupChose) {
    // Both kinds leave pwned.txt when they run, so its absence shows that neither was started.
    const std::string plantedBatch = "@echo off\r\necho PLANTED > pwned.txt\r\n";
    const std::string plantedProgram = "#!/bin/sh\necho PLANTED > pwned.txt\n";
    testing::EnvironmentVariable encoder("KWIKUP_ENCODER", std::string(KWIKUP_STAND_IN_DIR) + "/7plus");
    // A case names the planted file, says whether it is an executable program or a batch, and
    // whether the file to send exists. The last choice picks the road: error.bat is reached only
    // when the file is missing, so its look-alikes need false.
    struct Case {
        std::string planted;
        bool program;
        bool fileThere;
    };
    // ERROR.BAT and DUMMY1.BAT differ from the real batches in letter case alone, so the two can
    // lie side by side only where file names are case-sensitive.
    const std::vector<Case> cases = {
        {"ERROR.BAT", false, false}, {"Error.Bat", false, false}, {"DUMMY1.BAT", false, true},
        {"7PLUS.BAT", false, true},  {"7plus.bat", false, true},  {"7plus", true, true},
        {"7plus.com", true, true},   {"7PLUS.EXE", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        for (const auto& entry : fs::directory_iterator(station.path())) fs::remove_all(entry.path());
        fs::create_directory("progs");
        station.write("dummy1.bat", jobBatches().encodeBatch);
        station.write("error.bat", jobBatches().cleanupBatch);
        station.write("dummy2.txt", infoMail);
        if (c.fileThere) station.write("progs/tool.zip", "zip");
        if (c.program) {
            station.writeProgram(c.planted, plantedProgram);
        } else {
            station.write(c.planted, plantedBatch);
        }
        const std::string shown = runInterpreter("dummy1");
        EXPECT_FALSE(fs::exists(station.path() / "pwned.txt"));
        // Status 2 comes from the last line of the real error.bat and 0 from a completed encoding,
        // so this also shows that the right batch ran to its end.
        EXPECT_EQ(exitStatus, c.fileThere ? 0 : 2) << shown;
        if (c.fileThere) {
            EXPECT_EQ(station.read("tsthost.in"), "stand-in upload of " + jobBatches().fileName + "\r\n" + infoMail);
        }
    }
    // Named by KWIKUP_ENCODER as empty: there is none, and nothing else runs for it.
    testing::EnvironmentVariable none("KWIKUP_ENCODER", "");
    // The last case has left 7PLUS.EXE in the station, so a planted program is still there to be
    // started by mistake. With the file present, status 1 can come only from the fail road, not
    // from error.bat.
    station.write("progs/tool.zip", "zip");
    station.write("dummy1.bat", jobBatches().encodeBatch);
    station.write("dummy2.txt", infoMail);
    runInterpreter("dummy1");
    EXPECT_EQ(exitStatus, 1);
    EXPECT_FALSE(fs::exists(station.path() / "pwned.txt"));
}

TEST_F(JobBatchTest, WithoutTheEncodingBatchNothingIsCarriedOut) {
    station.write("error.bat", jobBatches().cleanupBatch);
    station.write("dummy2.txt", infoMail);
    const Files before = filesOf(station);
    // The interpreter says so on its standard error, here a pipe of the test's own.
    int errorEnds[2];
    ASSERT_EQ(::pipe2(errorEnds, O_CLOEXEC), 0);
    // Text already buffered must go to the old standard error before the descriptor is switched to
    // the pipe.
    std::fflush(stderr);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(errorEnds[1], STDERR_FILENO);
    // The child inherits the redirected descriptor. Nothing between the two switches may return
    // early, or the rest of the test program would keep writing into the pipe.
    const std::string output = runInterpreter("dummy1");
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(errorEnds[1]);
    std::string said(256, '\0');
    // One read is enough: the message is 26 bytes and is already in the pipe. With the write end
    // closed, a silent interpreter gives 0 here instead of a wait, and an error of -1 becomes an
    // empty string below.
    const ssize_t count = ::read(errorEnds[0], said.data(), said.size());
    ::close(errorEnds[0]);
    said.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(said, "Bad command or file name\r\n");
    EXPECT_EQ(filesOf(station), before);
}

TEST_F(JobBatchTest, CtrlCEndsABatchThatLoops) {
    // The echoed line tells the test that the batch is running; after it the batch jumps back to
    // its label without end.
    station.write("loop.bat", "@echo off\r\necho:looping\r\n:again\r\ngoto again\r\n");
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // argv takes pointers to writable characters, so the arguments live in strings that outlast
    // the spawn call.
    std::string program = KWIKUP_COMMAND_PATH;
    std::string commandSwitch = "/C";
    std::string commandLine = "loop";
    char* argv[] = {program.data(), commandSwitch.data(), commandLine.data(), nullptr};
    // Ctrl+C reaches it as from a terminal, even if this test runs with SIGINT ignored.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ::posix_spawnattr_setsigdefault(&attributes, &interrupt);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ), 0);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[64];
    // The signal must not arrive before the batch has started its work, so the test waits for the
    // line, which may come in several reads. A child that ends early gives 0 and fails the
    // assertion instead of looping here.
    while (output.find("looping\r\n") == std::string::npos) {
        ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        ASSERT_GT(count, 0);
        output.append(buffer, count);
    }
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipeEnds[0]);
    // The interpreter has to die of the signal itself; an ordinary exit with some status would not
    // pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
}

}  // namespace
}  // namespace kwikup
