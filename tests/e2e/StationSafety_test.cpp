#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"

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

std::string fileContent(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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
    ASSERT_TRUE(second.waitForText("status=0"));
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

// A full disk at the copy into tsthost.in: its message is on the screen above "has been
// coded", and the older tsthost.in is kept.
TEST(FullDiskAtTheCopy, IsShownOnTheScreen) {
    TmuxSession session("sh");
    const fs::path station = session.scratch() / "disk";
    fs::create_directories(station);
    if (std::system(("mount -t tmpfs -o size=256k tmpfs " + station.string() + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    struct Unmount {
        fs::path disk;
        ~Unmount() { std::system(("umount -l " + disk.string()).c_str()); }
    } unmount{station};
    std::ofstream(station / "format.def", std::ios::binary) << configuredFile;
    std::ofstream(station / "tsthost.in", std::ios::binary) << "the upload of an earlier job\r\n";
    // An upload of some 14 pages: room for it, not for it and its copy as well.
    std::string content;
    for (int i = 0; i < 40000; ++i) content += static_cast<char>(i * 37 % 251);
    std::ofstream(station / "tool.zip", std::ios::binary) << content;
    std::system(("dd if=/dev/zero of=" + (station / "filler").string() + " bs=4k 2>/dev/null").c_str());
    fs::resize_file(station / "filler", fs::file_size(station / "filler") - 4096u * 22);

    startInShell(session, "env COMSPEC=" + binaryDirectory() + "/command PATH=" + binaryDirectory() +
                              ":/usr/bin:/bin " + kwikup(),
                 station);
    ASSERT_TRUE(runJob(session));
    ASSERT_TRUE(endJobRunPause(session, coded));
    ASSERT_TRUE(session.waitForText("status=0"));
    const std::vector<std::string> rows = session.screen();
    const auto row = [&](const std::string& text) {
        return std::find_if(rows.begin(), rows.end(),
                            [&](const std::string& r) { return r.find(text) != std::string::npos; }) -
               rows.begin();
    };
    EXPECT_LT(row("Insufficient disk space"), row(coded));
    EXPECT_LT(row(coded), static_cast<long>(rows.size()));
    EXPECT_EQ(fileContent(station / "tsthost.in"), "the upload of an earlier job\r\n");
}

// SIGTERM or SIGHUP while the encoder runs: the interpreter and the encoder end with
// kwikup, and nothing of the batch comes after the shell's prompt.
TEST(SignalDuringTheEncoder, LeavesNoProcessBehind) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TmuxSession session("sh");
        prepareStation(session);
        // The interpreter looks for 7plus in the station first.
        TmuxSession::writeProgram(session.station() / "7plus",
                                  "#!/bin/sh\necho $PPID > interpreter.tmp && mv interpreter.tmp interpreter\n"
                                  "echo $$ > encoder.tmp && mv encoder.tmp encoder\nexec sleep 30\n");
        startInShell(session, "env COMSPEC=" + binaryDirectory() + "/command " + kwikup());
        ASSERT_TRUE(runJob(session));
        int interpreter = 0;
        int encoder = 0;
        for (int tries = 0; tries < 500 && encoder == 0; ++tries) {
            std::ifstream(session.station() / "interpreter") >> interpreter;
            std::ifstream(session.station() / "encoder") >> encoder;
            if (encoder == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(encoder, 0);
        ASSERT_EQ(::kill(shellProgramPid(session), signalNumber), 0);
        ASSERT_TRUE(session.waitForText("modes-shown"));
        EXPECT_TRUE(session.waitForText("status=" + std::to_string(128 + signalNumber)));
        EXPECT_NE(::kill(interpreter, 0), 0) << "the interpreter runs on";
        EXPECT_NE(::kill(encoder, 0), 0) << "the encoder runs on";
        const std::vector<std::string> rows = session.screen();
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const std::string& row) {
            return row.find("has been coded") != std::string::npos || row.find("File not found") != std::string::npos;
        }));
    }
}

}  // namespace
}  // namespace kwikup::e2e
