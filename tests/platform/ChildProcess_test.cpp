/*
 * Runs small shell scripts through runChildProgram and checks what passes between the caller and
 * the child: exit status, start errors, arguments, descriptors and signals. Most scripts report on
 * themselves through /proc or their output, which outputOf collects in a file of the station
 * directory. The last test forks a process that does the waiting, because the signal sent to it is
 * meant to end it.
 */
#include "platform/processes/ChildProcess.h"
#include "platform/processes/DirectoryLock.h"

#include "support/EnvironmentVariable.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kwikup {
namespace {

namespace fs = std::filesystem;

// Runs the program with its standard output into a file of the station directory and
// returns what it wrote.
std::string outputOf(const testing::StationDirectory& station, ChildProgram program) {
    // The name is relative, so the caller needs a station directory as its working directory.
    // O_CLOEXEC keeps this descriptor itself from the child, which gets it as standard output
    // alone; otherwise it would show up in the lists of descriptors below.
    int output = ::open("output", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(output, 0);
    program.standardOutput = output;
    ChildOutcome outcome = runChildProgram(program);
    ::close(output);
    EXPECT_EQ(outcome.startError, 0);
    EXPECT_EQ(outcome.exitStatus, 0);
    std::string written = station.read("output").value_or("");
    fs::remove("output");
    return written;
}

TEST(ChildProcessTest, ReportsHowTheChildEnded) {
    struct Case {
        std::string script;
        int exitStatus;
    };
    // A child ended by a signal is reported as the shell does it, with 128 added: SIGTERM is 15
    // and gives 143, SIGKILL is 9 and gives 137.
    const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + SIGTERM},
                          {"kill -KILL $$", 128 + SIGKILL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ChildOutcome outcome = runChildProgram({"/bin/sh", {"-c", c.script}});
        EXPECT_EQ(outcome.startError, 0);
        EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    }
}

TEST(ChildProcessTest, ReportsAStartThatFailedAsSuch) {
    testing::StationDirectory station;
    station.write("plain", "not a program");
    // The literal is split after \x7f because the E would be read as another hex digit. The file
    // may be executed but has no usable ELF header, so the start fails with ENOEXEC and the file
    // is not handed to a shell, as execvp would do.
    station.writeProgram("garbage", std::string("\x7f" "ELF\x01\x02", 6));
    fs::create_directory("directory");
    struct Case {
        std::string path;
        int startError;
    };
    // "plain" has no execute permission and a directory can't be executed, hence EACCES for both;
    // "plain/x" uses a file as a directory.
    const Case cases[] = {
        {"missing", ENOENT}, {"plain", EACCES}, {"directory", EACCES}, {"garbage", ENOEXEC}, {"plain/x", ENOTDIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(runChildProgram({c.path, {}}).startError, c.startError);
    }
}

TEST(ChildProcessTest, GivesTheArgumentsEnvironmentDirectoryAndOutput) {
    testing::StationDirectory station;
    const testing::EnvironmentVariable probe("KWIKUP_CHILD_PROBE", "probe value");
    // The first word after the script becomes $0, the others "$@". printf repeats its format for
    // each argument, so the empty one shows as two bars side by side and "a b" is seen to stay one
    // argument.
    std::string written = outputOf(station, {"/bin/sh",
                                             {"-c", "printf '%s|' \"$0\" \"$@\" \"$KWIKUP_CHILD_PROBE\"; pwd", "name",
                                              "a b", "", "C:\\X\\TOOL.ZIP"}});
    EXPECT_EQ(written, "name|a b||C:\\X\\TOOL.ZIP|probe value|" + fs::current_path().string() + "\n");
}

TEST(ChildProcessTest, LeaksNoDescriptorButTheStandardOnes) {
    testing::StationDirectory station;
    // Opened without O_CLOEXEC on purpose: an ordinary exec would pass it on, so it is
    // runChildProgram that has to keep it back.
    int inherited = ::open("/dev/null", O_RDONLY);
    // A number below 3 would stand among the standard descriptors, and the list could not show a
    // leak.
    ASSERT_GE(inherited, 3);
    std::string written = outputOf(station, {"/bin/sh", {"-c", "ls /proc/$$/fd"}});
    ::close(inherited);
    EXPECT_EQ(written, "0\n1\n2\n");
}

// The shared lock reaches the child as descriptor 3, and the child holds the station with it.
TEST(ChildProcessTest, PassesTheSharedLockAsDescriptorThree) {
    testing::StationDirectory station;
    DirectoryLock lock(".");
    ASSERT_EQ(lock.outcome(), DirectoryLock::Outcome::taken);
    ChildProgram program{"/bin/sh", {"-c", "ls /proc/$$/fd; readlink /proc/$$/fd/3"}};
    // Whatever number the lock has here, the child must find it as 3; readlink then tells that it
    // is the station directory.
    program.sharedLock = lock.descriptor();
    EXPECT_EQ(outputOf(station, program), "0\n1\n2\n3\n" + fs::canonical(station.path()).string() + "\n");
}

// A signal handler may write to little else than an object of this type.
volatile std::sig_atomic_t interruptsCaught = 0;
void catchInterrupt(int) { interruptsCaught = interruptsCaught + 1; }

// The lines of the child's own signal state: the blocked, ignored and caught sets.
const std::string signalState = "grep -E '^Sig(Blk|Ign|Cgt)' /proc/self/status";

// Takes one set out of the status text, where a line looks like "SigBlk:", a tab and a hexadecimal
// number. stoull skips the tab and stops at the line's end.
unsigned long long signalSet(const std::string& status, const std::string& field) {
    std::size_t at = status.find(field + ":");
    EXPECT_NE(at, std::string::npos);
    return std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
}

// Signal 1 has the lowest bit, so SIGINT, which is 2, gives 0x2.
unsigned long long bitOf(int signal) { return 1ULL << (signal - 1); }

TEST(ChildProcessTest, IgnoresCtrlCWhileWaitingAndGivesTheChildTheSignalsAsFound) {
    testing::StationDirectory station;
    // The three signals start out caught, ignored and blocked, none of them as by default. So a
    // call that merely reset them to the default could not pass for one that restored them.
    struct sigaction caught {};
    caught.sa_handler = catchInterrupt;
    sigemptyset(&caught.sa_mask);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    struct sigaction foundInterrupt {};
    struct sigaction foundQuit {};
    ::sigaction(SIGINT, &caught, &foundInterrupt);
    ::sigaction(SIGQUIT, &ignored, &foundQuit);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t foundMask;
    ::sigprocmask(SIG_BLOCK, &blocked, &foundMask);
    interruptsCaught = 0;

    // The child signals its waiting parent first. exec then lets grep take the shell's place, so
    // /proc/self shows the state the child was started with.
    std::string status =
        outputOf(station, {"/bin/sh", {"-c", "kill -INT $PPID; kill -QUIT $PPID; exec " + signalState}});
    ::raise(SIGINT);

    // The calls that put the former settings back also fetch the ones in force after the run,
    // which are checked below.
    struct sigaction interruptAfter {};
    struct sigaction quitAfter {};
    sigset_t maskAfter;
    ::sigaction(SIGINT, &foundInterrupt, &interruptAfter);
    ::sigaction(SIGQUIT, &foundQuit, &quitAfter);
    ::sigprocmask(SIG_SETMASK, &foundMask, &maskAfter);

    EXPECT_EQ(interruptsCaught, 1) << "only the interrupt after the call is caught";
    EXPECT_EQ(interruptAfter.sa_handler, catchInterrupt);
    EXPECT_EQ(quitAfter.sa_handler, SIG_IGN);
    EXPECT_TRUE(sigismember(&maskAfter, SIGUSR1));
    // SIGCHLD was not blocked before, so a block for the time of the wait must not stay behind,
    // neither here nor in the child.
    EXPECT_FALSE(sigismember(&maskAfter, SIGCHLD));
    EXPECT_TRUE(signalSet(status, "SigBlk") & bitOf(SIGUSR1));
    EXPECT_FALSE(signalSet(status, "SigBlk") & bitOf(SIGCHLD));
    // Ignored signals stay ignored across exec. The ignoring of SIGINT during the wait must
    // therefore not reach the child, while that of SIGQUIT was found so and must.
    EXPECT_FALSE(signalSet(status, "SigIgn") & bitOf(SIGINT));
    EXPECT_TRUE(signalSet(status, "SigIgn") & bitOf(SIGQUIT));
    EXPECT_FALSE(signalSet(status, "SigCgt") & bitOf(SIGINT));
}

// Reads the number a file holds once it is there, 0 when it does not come.
int numberWhenWritten(const std::string& name) {
    // Waits up to 500 times 10 ms, about 5 seconds.
    for (int tries = 0; tries < 500; ++tries) {
        int number = 0;
        if (std::ifstream(name) >> number) return number;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Whether the process still runs: one that has ended but is not yet reaped does not.
bool runsOn(int process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The program's name stands in parentheses and may hold blanks and parentheses itself, so the
    // last one counts. In "42 (sh) S" it is at 6 and the state at 8.
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z';
}

TEST(ChildProcessTest, PassesTerminationOnToTheChildAndItsChildrenAndThenEndsByIt) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        testing::StationDirectory station;
        pid_t waiting = ::fork();
        // This process only waits. It reaches _exit when the signal has not ended it, and the
        // check of WIFSIGNALED then fails.
        if (waiting == 0) {
            // The grandchild would outlive a child that the signal ends.
            runChildProgram({"/bin/sh", {"-c", "sleep 30 & echo $! > grandchild.tmp && mv grandchild.tmp grandchild && "
                                               "echo $$ > child.tmp && mv child.tmp child && wait"}});
            ::_exit(0);
        }
        // Both files are renamed into place when complete, so no half-written number is read.
        // "child" comes last, and once it is there the other is too.
        const int child = numberWhenWritten("child");
        const int grandchild = numberWhenWritten("grandchild");
        ASSERT_NE(child, 0);
        ASSERT_NE(grandchild, 0);
        // The signal goes to the waiting process alone; shell and sleep can get it only by being
        // passed on.
        ASSERT_EQ(::kill(waiting, signalNumber), 0);
        int status = 0;
        pid_t ended = 0;
        // WNOHANG and a limit of about 5 seconds let a process that hangs fail the test instead of
        // holding it up.
        for (int tries = 0; tries < 500 && ended == 0; ++tries) {
            ended = ::waitpid(waiting, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(ended, waiting) << "still waiting for its child";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
        // Signal 0 is not delivered and just asks whether the process exists. An ended child that
        // nobody has reaped would still exist.
        EXPECT_NE(::kill(child, 0), 0) << "the child runs on";
        // The grandchild has lost its parent and may take a moment to end, so it gets about 2
        // seconds. The 30 seconds of its sleep are long enough not to run out by themselves
        // meanwhile.
        for (int tries = 0; tries < 200 && runsOn(grandchild); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(runsOn(grandchild)) << "the grandchild runs on";
    }
}

}  // namespace
}  // namespace kwikup
