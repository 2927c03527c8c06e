#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

namespace fs = std::filesystem;
using testing::fileContent;

const std::string coded = "Program TOOL.ZIP has been coded";

// The bundled interpreter and encoder, as an operator's kwikup finds them.
std::vector<std::string> bundledPrograms() {
    return {"COMSPEC=" + binaryDirectory() + "/command", "PATH=" + binaryDirectory() + ":/usr/bin:/bin"};
}

std::string testName(std::string name) {
    std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return name;
}

// A job for tool.zip in a configured station, once the start screen shows.
[[nodiscard]] bool runJob(TmuxSession& session) {
    if (!session.waitForText("press F2")) return false;
    session.sendKeys({"x"});
    return answerJobQuestions(session, "SB NEW", "tool.zip", "test");
}

void prepareStation(TmuxSession& session) {
    session.writeStationFile("format.def", configuredFile);
    session.writeStationFile("tool.zip", "a file to send");
}

// The process number that a stand-in program writes to `file` once it runs; 0 when none
// comes within five seconds.
int processNumberWrittenTo(const fs::path& file) {
    int number = 0;
    for (int tries = 0; tries < 500 && number == 0; ++tries) {
        std::ifstream(file) >> number;
        if (number == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return number;
}

// Whether the process runs: neither gone nor a zombie, which an init that reaps no
// orphans, as in some containers, leaves behind. Waits a moment for a signal to act.
bool stillRuns(int process) {
    for (int tries = 0; tries < 100; ++tries) {
        std::string line;
        std::getline(std::ifstream("/proc/" + std::to_string(process) + "/stat"), line);
        const std::size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos || nameEnd + 2 >= line.size() || line[nameEnd + 2] == 'Z') return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A link planted at a name that the run writes is replaced; the file it points to stays
// as it was.
class PlantedLink : public ::testing::TestWithParam<std::string> {};

TEST_P(PlantedLink, IsReplacedAndItsTargetStaysUnchanged) {
    const std::string& name = GetParam();
    TmuxSession session(kwikup(), bundledPrograms());
    prepareStation(session);
    const fs::path victim = session.scratch() / "victim";
    std::ofstream(victim, std::ios::binary) << "the victim's own content";
    ::chmod(victim.c_str(), 0600);
    fs::create_symlink(victim, session.station() / name);
    ASSERT_TRUE(runJob(session));
    ASSERT_TRUE(endJobRunPause(session, coded));
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(fileContent(victim), "the victim's own content");
    struct stat status {};
    ASSERT_EQ(::stat(victim.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    for (const char* kept : {"format.def", "tsthost.in", "error.bat"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(session.station() / kept))) << kept;
    }
    EXPECT_EQ(session.readStationFile("format.def").value_or("").substr(0, 15), "@@top\r\nSB NEW\r\n");
    EXPECT_NE(session.readStationFile("tsthost.in").value_or("").find(" go_7+. "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AtEachNameTheRunWrites, PlantedLink,
                         ::testing::Values("format.$$$", "dummy2.txt", "dummy1.bat", "error.bat", "0", "tsthost.in",
                                           "TOOL.upl"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return testName(info.param); });

// A FIFO at a name the run reads or writes ends the run rather than holding it up.
struct FifoCase {
    std::string name;
    std::string shown;  // what the run ends with on the screen
};

void PrintTo(const FifoCase& test, std::ostream* out) { *out << test.name; }

class PlantedFifo : public ::testing::TestWithParam<FifoCase> {};

TEST_P(PlantedFifo, EndsTheRunInsteadOfHoldingItUp) {
    const FifoCase& test = GetParam();
    TmuxSession session(kwikup(), bundledPrograms());
    prepareStation(session);
    if (test.name == "format.def") fs::remove(session.station() / "format.def");
    ASSERT_EQ(::mkfifo((session.station() / test.name).c_str(), 0666), 0);
    if (test.name == "format.def") {
        ASSERT_TRUE(session.waitForText("press F2"));
        session.sendKeys({"x"});
    } else {
        ASSERT_TRUE(runJob(session));
    }
    // The run's last pause, the trap's or the job run's, is ended by a key.
    EXPECT_TRUE(test.shown == trapMessage ? endTrapPause(session) : endJobRunPause(session, test.shown)) << test.name;
    EXPECT_EQ(session.waitForExit(std::chrono::seconds(10)), 0) << test.name;
}

INSTANTIATE_TEST_SUITE_P(
    AtEachName, PlantedFifo,
    ::testing::Values(FifoCase{"format.def", trapMessage}, FifoCase{"format.$$$", trapMessage},
                      FifoCase{"dummy2.txt", trapMessage}, FifoCase{"dummy1.bat", trapMessage},
                      FifoCase{"error.bat", trapMessage}, FifoCase{"0", "Access denied"}),
    [](const ::testing::TestParamInfo<FifoCase>& info) { return testName(info.param.name); });

// One run at a time in a station: a second one says so and writes nothing; the lock goes
// with the run, even a killed one, and what a killed run left half-written goes too.
TEST(RunLock, ASecondRunEndsAtOnceAndAKilledRunBlocksNoOther) {
    TmuxSession first("sh");
    first.writeStationFile("format.def", configuredFile);
    startInShell(first, kwikup());
    ASSERT_TRUE(first.waitForText("press F2"));
    first.sendKeys({"x"});
    ASSERT_TRUE(first.waitForText("Destination:  "));
    const int firstPid = shellProgramPid(first);

    TmuxSession second("sh");
    startInShell(second, kwikup(), first.station());
    ASSERT_TRUE(second.waitForText("status=5"));
    EXPECT_TRUE(second.waitForText("KWIKUP is already running in this directory; try again when that run has ended."));
    EXPECT_EQ(first.stationFiles(), std::vector<std::string>{"format.def"});
    EXPECT_EQ(first.readStationFile("format.def"), configuredFile);

    ASSERT_EQ(::kill(firstPid, SIGKILL), 0);
    ASSERT_TRUE(first.waitForText("status=137"));
    // A partial file of a process that has gone, as a killed encoder leaves it.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string leftover = ".kwikup-" + std::to_string(gone) + "-0";
    first.writeStationFile(leftover, "half an upload");

    TmuxSession third("sh");
    startInShell(third, kwikup(), first.station());
    EXPECT_TRUE(third.waitForText("press F2"));
    EXPECT_EQ(first.stationFiles(), std::vector<std::string>{"format.def"});
}

// Where no lock can be had, as on a file system without locks, kwikup runs, but leaves the
// half-written files it finds: a run elsewhere may be making them.
TEST(RunLock, WithoutALockNoFileOfAnotherRunIsRemoved) {
    TmuxSession session("sh");
    const fs::path station = session.station();
    session.writeStationFile("format.def", configuredFile);
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string leftover = ".kwikup-" + std::to_string(gone) + "-0";
    session.writeStationFile(leftover, "half an upload");
    for (const bool lockable : {false, true}) {
        SCOPED_TRACE(lockable ? "locked" : "no lock");
        const std::string run = "cd '" + station.string() + "' && env COMSPEC='" + binaryDirectory() +
                                "/command' " +
                                (lockable ? "" : "LD_PRELOAD='" KWIKUP_NO_LOCKS "' ASAN_OPTIONS=verify_asan_link_order=0 ") +
                                "'" + kwikup() + "' --to X --file missing.zip </dev/null >/dev/null 2>&1";
        EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 1);
        EXPECT_EQ(fs::exists(station / leftover), !lockable);
    }
}

// kwikup killed while its batch runs, and the interpreter with it: the encoder holds the
// station until it ends, so that a second run cannot mix its job files with its; then the
// next starts.
TEST(RunLock, AKilledRunsBatchKeepsTheStationUntilItEnds) {
    for (const bool interpreterKilled : {false, true}) {
        SCOPED_TRACE(interpreterKilled ? "the interpreter killed too" : "kwikup killed");
        TmuxSession first("sh");
        prepareStation(first);
        TmuxSession::writeProgram(first.station() / "7plus",
                                  "#!/bin/sh\necho $PPID > interpreter\necho $$ > encoder.tmp && mv encoder.tmp encoder\n"
                                  // Gives up after a minute, so that a failed test leaves no encoder behind.
                                  "n=0; while [ ! -e go ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n");
        startInShell(first, "env COMSPEC=" + binaryDirectory() + "/command KWIKUP_ENCODER=./7plus " + kwikup());
        ASSERT_TRUE(runJob(first));
        const int encoder = processNumberWrittenTo(first.station() / "encoder");
        ASSERT_NE(encoder, 0);
        ASSERT_EQ(::kill(shellProgramPid(first), SIGKILL), 0);
        ASSERT_TRUE(first.waitForText("status=137"));
        if (interpreterKilled) {
            const int interpreter = processNumberWrittenTo(first.station() / "interpreter");
            ASSERT_NE(interpreter, 0);
            ASSERT_EQ(::kill(interpreter, SIGKILL), 0);
            for (int tries = 0; tries < 200 && ::kill(interpreter, 0) == 0; ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(::kill(encoder, 0), 0) << "the encoder ended with kwikup";

        TmuxSession second("sh");
        startInShell(second, kwikup(), first.station());
        ASSERT_TRUE(second.waitForText("status=5"));
        EXPECT_TRUE(
            second.waitForText("KWIKUP is already running in this directory; try again when that run has ended."));

        first.writeStationFile("go", "");
        // The batch goes on to its end: the encoder made no upload, so the copy fails.
        if (!interpreterKilled) {
            ASSERT_TRUE(first.waitForText("could not be coded; tsthost.in is unchanged"));
        }
        for (int tries = 0; tries < 200 && ::kill(encoder, 0) == 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fs::remove(first.station() / "go");
        TmuxSession third("sh");
        bool started = false;
        for (int tries = 0; tries < 20 && !started; ++tries) {
            startInShell(third, kwikup(), first.station());
            started = third.waitForText("press F2", std::chrono::seconds(1));
        }
        EXPECT_TRUE(started) << "the lock outlived the batch";
    }
}

// Every failure of the encoder or of the copy ends the batch with the failure line, in
// place of the success line and below the message that says what went wrong; an older
// tsthost.in stays byte for byte, and nothing of the run is left but error.bat.
struct FailureRoad {
    const char* what;
    int freePages;          // pages left on a small disk of its own; -1 for the ordinary station
    std::size_t fileSize;   // of tool.zip
    std::string message;    // shown above the failure line
    bool staleUpload = false;
    bool directoryAtTsthostIn = false;
    bool unreadable = false;
};

void PrintTo(const FailureRoad& test, std::ostream* out) { *out << test.what; }

class FailedJob : public ::testing::TestWithParam<FailureRoad> {};

TEST_P(FailedJob, EndsWithTheFailureLineAndLeavesTsthostInAsItWas) {
    const FailureRoad& test = GetParam();
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const bool root = ::geteuid() == 0;
    if (test.unreadable && root && std::system((asNobody + "test -x " + kwikup() + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "nobody cannot run " << kwikup() << " here";
    }
    TmuxSession session("sh");
    fs::path station = session.station();
    struct Unmount {
        fs::path disk;
        ~Unmount() {
            if (!disk.empty()) std::system(("umount -l " + disk.string()).c_str());
        }
    } unmount;
    if (test.freePages >= 0) {
        station = session.scratch() / "disk";
        fs::create_directories(station);
        if (std::system(("mount -t tmpfs -o size=256k tmpfs " + station.string() + " 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "no tmpfs can be mounted here";
        }
        unmount.disk = station;
    }
    const std::string olderUpload = "the upload of an earlier job\r\n";
    std::ofstream(station / "format.def", std::ios::binary) << configuredFile;
    if (test.directoryAtTsthostIn) {
        fs::create_directory(station / "tsthost.in");
    } else {
        std::ofstream(station / "tsthost.in", std::ios::binary) << olderUpload;
    }
    if (test.staleUpload) std::ofstream(station / "TOOL.upl", std::ios::binary) << "an upload of an earlier run";
    std::string content;
    for (std::size_t i = 0; i < test.fileSize; ++i) content += static_cast<char>(i * 37 % 251);
    std::ofstream(station / "tool.zip", std::ios::binary) << content;
    if (test.freePages >= 0) {
        std::system(("dd if=/dev/zero of=" + (station / "filler").string() + " bs=4k 2>/dev/null").c_str());
        fs::resize_file(station / "filler", fs::file_size(station / "filler") - 4096u * test.freePages);
    }
    std::string wrapper;
    if (test.unreadable) {
        ::chmod((station / "tool.zip").c_str(), 0);
        for (const char* name : {"format.def", "tsthost.in"}) ::chmod((station / name).c_str(), 0666);
        ::chmod(station.c_str(), 0777);
        ::chmod(session.scratch().c_str(), 0777);
        if (root) wrapper = asNobody;
    }
    startInShell(session,
                 wrapper + "env COMSPEC=" + binaryDirectory() + "/command PATH=" + binaryDirectory() + ":/usr/bin:/bin " +
                     kwikup(),
                 station);
    ASSERT_TRUE(runJob(session));
    const std::string failed = "          KWIKUP   Program TOOL.ZIP could not be coded; tsthost.in is unchanged";
    ASSERT_TRUE(endJobRunPause(session, "could not be coded"));
    ASSERT_TRUE(session.waitForText("status=0"));
    std::vector<std::string> rows = session.screen();
    // The rows the batch wrote end above the shell's line.
    const auto shellLine = std::find_if(rows.begin(), rows.end(),
                                        [](const std::string& r) { return r.find("status=0") != std::string::npos; });
    rows.erase(shellLine, rows.end());
    while (!rows.empty() && trimmed(rows.back()).empty()) rows.pop_back();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(trimmed(rows.back()), failed);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end() - 1,
                            [&](const std::string& r) { return r.find(test.message) != std::string::npos; }))
        << test.message;
    if (test.directoryAtTsthostIn) {
        EXPECT_TRUE(fs::is_directory(station / "tsthost.in"));
    } else {
        EXPECT_EQ(fileContent(station / "tsthost.in"), olderUpload);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(station)) {
        // The older upload waits in the outbox, as far as the disk had room for it.
        const std::string name = entry.path().filename().string();
        if (name != "filler" && name != "outbox" && name != "uploads.rec") left.push_back(name);
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"error.bat", "format.def", "tool.zip", "tsthost.in"}));
}

INSTANTIATE_TEST_SUITE_P(
    AtEachFailure, FailedJob,
    ::testing::Values(
        // Room for the job files and a part of the upload.
        FailureRoad{"full disk at the upload", 7, 40000, "Write error on"},
        // An upload of some 14 pages: room for it, not for it and its copy as well.
        FailureRoad{"full disk at the copy", 22, 40000, "Insufficient disk space"},
        FailureRoad{"zero-length file", -1, 0, "Can't encode files with zero filelength!"},
        FailureRoad{"stale upload present", -1, 0, "Can't encode files with zero filelength!", true},
        FailureRoad{"directory at tsthost.in", -1, 3000, "File creation error", false, true},
        FailureRoad{"unreadable file", -1, 3000, "'TOOL.ZIP' cannot be read: Permission denied. Break.", false, false,
                    true}),
    [](const ::testing::TestParamInfo<FailureRoad>& info) { return testName(info.param.what); });

// A mail capture that carries 7plus.bat and the station's own files, extracted in the
// station: the next run still runs our encoder and sends its own upload and template.
TEST(ExtractedMail, PlantsNoProgramForTheNextRun) {
    TmuxSession session("sh");
    prepareStation(session);
    session.writeStationFile("tsthost.in", "the upload of an earlier job\r\n");
    const fs::path planted = session.scratch() / "planted";
    const std::string script = "@echo off\r\ntouch " + planted.string() + "\r\n";
    std::string capture = "Msg #1 from a stranger\r\n";
    for (const char* block : {" go_info. 7plus.bat", " go_text. 7PLUS.BAT x.ERR", " go_info. 7PLUS.COM",
                              " go_info. TSTHOST.IN", " go_info. FORMAT.DEF"})
        capture += std::string(block) + "\r\n" + script + " stop_" + (block[4] == 'i' ? "info" : "text") + ".\r\n";
    session.writeStationFile("capture.txt", capture);

    startInShell(session, binaryDirectory() + "/7plus capture.txt -x -y");
    ASSERT_TRUE(session.waitForText("status=10"));
    for (const char* name : {"7plus.bat", "7plus.com"}) EXPECT_FALSE(fs::exists(session.station() / name)) << name;
    EXPECT_EQ(session.readStationFile("_tsthost.in"), script);
    EXPECT_EQ(session.readStationFile("_format_def"), script);
    EXPECT_EQ(session.readStationFile("format.def"), configuredFile);

    startInShell(session, "env COMSPEC=" + binaryDirectory() + "/command PATH=" + binaryDirectory() +
                              ":/usr/bin:/bin " + kwikup());
    ASSERT_TRUE(runJob(session));
    ASSERT_TRUE(endJobRunPause(session, coded));
    ASSERT_TRUE(session.waitForText("status=0"));
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_EQ(session.readStationFile("format.def").value_or("").substr(0, 15), "@@top\r\nSB NEW\r\n");
    EXPECT_NE(session.readStationFile("tsthost.in").value_or("").find(" go_7+. 001 of 001 TOOL.ZIP"), std::string::npos);
}

// SIGTERM or SIGHUP while the encoder runs: the interpreter and the encoder end with
// kwikup, and nothing of the batch comes after the shell's prompt.
TEST(SignalDuringTheEncoder, LeavesNoProcessBehind) {
    // The encoder runs on as another program, or starts one and waits for it; one with
    // blanks and parentheses in its name stands in the process table like another's fields.
    const std::string runsOn = "echo $$ > encoder.tmp && mv encoder.tmp encoder\nexec sleep 30\n";
    const std::string startsOne = "'./enc) 1 2 (x' 30 &\necho $! > encoder.tmp && mv encoder.tmp encoder\nwait\n";
    for (const auto& [signalNumber, encoderRun] :
         {std::pair{SIGTERM, runsOn}, std::pair{SIGHUP, runsOn}, std::pair{SIGTERM, startsOne}}) {
        SCOPED_TRACE(std::to_string(signalNumber) + ": " + encoderRun);
        TmuxSession session("sh");
        prepareStation(session);
        fs::create_symlink("/bin/sleep", session.station() / "enc) 1 2 (x");
        // The operator names the encoder: this stand-in.
        TmuxSession::writeProgram(session.station() / "7plus",
                                  "#!/bin/sh\necho $PPID > interpreter.tmp && mv interpreter.tmp interpreter\n" +
                                      encoderRun);
        startInShell(session, "env COMSPEC=" + binaryDirectory() + "/command KWIKUP_ENCODER=./7plus " + kwikup());
        ASSERT_TRUE(runJob(session));
        // The stand-in writes the interpreter's number before its own.
        const int encoder = processNumberWrittenTo(session.station() / "encoder");
        ASSERT_NE(encoder, 0);
        const int interpreter = processNumberWrittenTo(session.station() / "interpreter");
        ASSERT_EQ(::kill(shellProgramPid(session), signalNumber), 0);
        ASSERT_TRUE(session.waitForText("modes-shown"));
        EXPECT_TRUE(session.waitForText("status=" + std::to_string(128 + signalNumber)));
        EXPECT_FALSE(stillRuns(interpreter)) << "the interpreter runs on";
        EXPECT_FALSE(stillRuns(encoder)) << "the encoder runs on";
        const std::vector<std::string> rows = session.screen();
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const std::string& row) {
            return row.find("has been coded") != std::string::npos || row.find("File not found") != std::string::npos;
        }));
    }
}

}  // namespace
}  // namespace kwikup::e2e
