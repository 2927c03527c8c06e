/*
 * Puts kwikup into failing surroundings in a tmux session and checks that it ends, or goes on, in
 * good order. The fault is either laid out before the start or caused while a prompt or the
 * waiting screen stands; then the screen, the exit status and the station's files are compared.
 * Tests that look at the terminal after the end run kwikup in a shell through startInShell and
 * wait for "status=" and "modes-shown"; others run it as the session's own program and use
 * waitForExit. Waiting for a text before going on keeps keys and prompts in step.
 */
#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

namespace fs = std::filesystem;

// The text must hold no single quote, which would end the quoting early.
std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// A run that fails at one of its writes ends in the trap, gives the terminal back, and
// leaves format.def as the run found it or as this run wrote it, never damaged.
struct WriteFailure {
    const char* what;
    std::string limit;  // sh's ulimit -f, in blocks of 512 bytes, or empty for a small disk
    // Counted in pages of 4096 bytes, and without effect when `limit` is set.
    int freePages;      // pages left on the small disk
    std::string fileName;
    // Names in sorted order, without the filler. A job file whose write failed may be among them,
    // since only names are compared.
    std::vector<std::string> filesAfter;
    // True when the failure comes after format.def was replaced, so that it must start with the
    // new destination.
    bool definitionRewritten;
    std::string olderFile = {};  // a job file of an earlier run, which stays whole
};

void PrintTo(const WriteFailure& test, std::ostream* out) { *out << test.what; }

class FullDisk : public ::testing::TestWithParam<WriteFailure> {};

// Either a file-size limit or a nearly full disk makes one particular write fail. The program must
// still reach the trap's pause and exit with status 0.
TEST_P(FullDisk, EndsInTheTrapWithNoEarlierFileDamaged) {
    const WriteFailure& test = GetParam();
    TmuxSession session("sh");
    fs::path station = session.station();
    std::string command = kwikup();
    if (!test.limit.empty()) {
        // The limit is inherited through exec, which puts kwikup in the place of this inner shell,
        // so it holds for kwikup and leaves the session's own shell alone.
        command = "sh -c " + shellQuoted("ulimit -f " + test.limit + "; exec " + kwikup());
    } else {
        station = session.scratch() / "disk";
        fs::create_directories(station);
        // Mounting usually needs root, so a refusal skips the case instead of failing it.
        if (std::system(("mount -t tmpfs -o size=64k tmpfs " + station.string() + " 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "no tmpfs can be mounted here";
        }
    }
    // Unmounts on every way out, also when an ASSERT returns early. It is declared after the
    // session and so destroyed before it, while a program may still have its working directory on
    // the disk; the lazy unmount (-l) succeeds even then. An empty path means that nothing was
    // mounted.
    struct Unmount {
        fs::path disk;
        ~Unmount() {
            if (!disk.empty()) std::system(("umount -l " + disk.string()).c_str());
        }
    } unmount{test.limit.empty() ? station : fs::path()};
    // This file and the older job file must be written before the disk is filled, or there would
    // be no room for them.
    std::ofstream(station / "format.def", std::ios::binary) << configuredFile;
    const std::string older = "a job file of an earlier run\r\n";
    if (!test.olderFile.empty()) std::ofstream(station / test.olderFile, std::ios::binary) << older;
    if (test.limit.empty()) {
        // Fill the disk, then give back exactly the pages the case leaves free.
        std::system(("dd if=/dev/zero of=" + (station / "filler").string() + " bs=4k 2>/dev/null").c_str());
        // Cutting the filler gives its last pages back. On the 64k disk, format.def takes one of
        // 16 pages and dd the other 15, 61440 bytes; with freePages 2 the filler shrinks to 53248
        // bytes.
        fs::resize_file(station / "filler", fs::file_size(station / "filler") - 4096u * test.freePages);
    }
    startInShell(session, command, station);
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerJobQuestions(session, "SB NEW", test.fileName, "test"));
    ASSERT_TRUE(endTrapPause(session)) << test.what;
    ASSERT_TRUE(session.waitForText("status=0")) << test.what;
    ASSERT_TRUE(session.waitForText("modes-shown")) << test.what;
    EXPECT_TRUE(cookedModesReported(session.screen())) << test.what;

    std::ifstream in(station / "format.def", std::ios::binary);
    const std::string definition{std::istreambuf_iterator<char>(in), {}};
    // The two sides must differ in sense: an unchanged definition is right only where the case
    // says it was not rewritten. Comparing the whole content also catches a file cut short.
    EXPECT_EQ(definition == configuredFile, !test.definitionRewritten) << test.what;
    if (test.definitionRewritten) {
        // 15 characters are "@@top" and "SB NEW" with their line ends, 5 + 2 + 6 + 2.
        EXPECT_EQ(definition.substr(0, 15), "@@top\r\nSB NEW\r\n") << test.what;
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(station)) {
        if (entry.path().filename() != "filler") files.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, test.filesAfter) << test.what;
    // The list of names cannot tell an older file from one this run wrote over it, so the content
    // is compared too.
    if (!test.olderFile.empty()) {
        std::ifstream olderIn(station / test.olderFile, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(olderIn), {}), older) << test.what;
    }
}

// 207 characters, to make the encoding batch outgrow the limit of 2 blocks, 1024 bytes, while the
// info mail and the definition file still fit.
const std::string longName = "c:\\" + std::string(200, 'x') + ".zip";

// The limit or the free pages choose the write that fails, in the order dummy2.txt, format.def,
// dummy1.bat, error.bat. With no page free the info mail fails; with one, the mail takes it and
// the definition file fails; with two, the run gets as far as the clean-up batch.
INSTANTIATE_TEST_SUITE_P(
    AtEachWrite, FullDisk,
    ::testing::Values(
        WriteFailure{"the info mail, file-size limit", "0", 0, "tool.zip", {"dummy2.txt", "format.def"}, false},
        WriteFailure{"the info mail, full disk", "", 0, "tool.zip", {"dummy2.txt", "format.def"}, false},
        WriteFailure{"the definition file", "", 1, "tool.zip", {"dummy2.txt", "format.def"}, false},
        WriteFailure{"the encoding batch", "2", 0, longName, {"dummy1.bat", "dummy2.txt", "format.def"}, true},
        WriteFailure{"the clean-up batch", "", 2, "tool.zip", {"dummy1.bat", "dummy2.txt", "error.bat", "format.def"},
                     true},
        WriteFailure{"an older info mail", "", 0, "tool.zip", {"dummy2.txt", "format.def"}, false, "dummy2.txt"},
        WriteFailure{"an older clean-up batch", "", 2, "tool.zip",
                     {"dummy1.bat", "dummy2.txt", "error.bat", "format.def"}, true, "error.bat"}),
    [](const ::testing::TestParamInfo<WriteFailure>& info) {
        std::string name = info.param.what;
        // googletest takes only letters, digits and underscores in a test name, so "the info mail,
        // full disk" becomes "theinfomailfulldisk". The cast matters because isalnum is undefined
        // for negative values.
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

TEST(Faults, AReadOnlyStationEndsInTheTrap) {
    // Root writes anywhere: it runs the program as nobody.
    const bool root = ::geteuid() == 0;
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // The build may lie below a directory that nobody cannot enter. The probe runs as nobody, and
    // only when the test itself runs as root.
    if (root && std::system((asNobody + "test -x " + kwikup() + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "nobody cannot run " << kwikup() << " here";
    }
    TmuxSession session("sh");
    // Must come before the directory loses its write permission, which would keep an ordinary user
    // from creating the file.
    session.writeStationFile("format.def", configuredFile);
    ::chmod(session.station().c_str(), 0555);
    ::chmod(session.scratch().c_str(), 0777);
    startInShell(session, (root ? asNobody : "") + kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerJobQuestions(session, "SB NEW", "tool.zip", "test"));
    ASSERT_TRUE(endTrapPause(session));
    ASSERT_TRUE(session.waitForText("status=0"));
    ASSERT_TRUE(session.waitForText("modes-shown"));
    EXPECT_TRUE(cookedModesReported(session.screen()));
    ::chmod(session.station().c_str(), 0755);
    // No job file at all could be created, unlike on a full disk, where an info mail that could
    // not be written still leaves its name.
    EXPECT_EQ(session.stationFiles(), std::vector<std::string>{"format.def"});
    EXPECT_EQ(session.readStationFile("format.def"), configuredFile);
}

TEST(Faults, AMissingInterpreterEndsInTheTrapAfterTheWaitingScreenWithTheJobFilesKept) {
    TmuxSession session(kwikup(), {"COMSPEC=/nonexistent/command"});
    session.writeStationFile("format.def", configuredFile);
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerJobQuestions(session, "SB NEW", "tool.zip", "test"));
    ASSERT_TRUE(session.waitForText(trapMessage));
    // The message stands on row 2 in the colours of the waiting screen, light grey on black.
    EXPECT_EQ(session.screen()[1].substr(0, trapMessage.size()), trapMessage);
    // Rows count from 1 here but from 0 in screen(), so both speak of the same row. The foreground
    // of a blank cannot be seen and is not compared.
    const std::vector<PaneCell> cells = session.cells(2);
    for (std::size_t c = 0; c < trapMessage.size() && c < cells.size(); ++c) {
        EXPECT_EQ(cells[c].background, 0) << "column " << c + 1;
        if (cells[c].character != " ") {
            EXPECT_EQ(cells[c].foreground, 7) << "column " << c + 1;
        }
    }
    ASSERT_TRUE(endTrapPause(session));
    EXPECT_EQ(session.waitForExit(), 0);
    // All the job files were written before the interpreter was called, and no batch ran that
    // could remove any of them.
    EXPECT_EQ(session.stationFiles(), (std::vector<std::string>{"dummy1.bat", "dummy2.txt", "error.bat", "format.def"}));
}

// SIGTERM or SIGHUP at a prompt: the terminal is given back with the screen kwikup showed,
// the signal ends the program (the shell sees it), and no file is touched.
struct SignalAtPrompt {
    int signalNumber;
    // Empty for the start screen itself.
    std::vector<std::string> keys;  // keys that lead to the prompt
    std::string prompt;
};

void PrintTo(const SignalAtPrompt& test, std::ostream* out) { *out << strsignal(test.signalNumber) << " at " << test.prompt; }

class SignalAtAPrompt : public ::testing::TestWithParam<SignalAtPrompt> {};

TEST_P(SignalAtAPrompt, GivesTheTerminalBackAndTouchesNoFile) {
    const SignalAtPrompt& test = GetParam();
    TmuxSession session("sh");
    session.writeStationFile("format.def", configuredFile);
    startInShell(session, kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    for (const std::string& key : test.keys) {
        session.sendKeys({key});
        // Gives kwikup time to take each key and move to the next prompt before another key
        // arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(session.waitForText(test.prompt));
    // The signal goes to kwikup alone, not to the shell, which has to survive to report the
    // status.
    ASSERT_EQ(::kill(shellProgramPid(session), test.signalNumber), 0);
    ASSERT_TRUE(session.waitForText("modes-shown")) << test.prompt;
    EXPECT_TRUE(cookedModesReported(session.screen())) << test.prompt;
    // A shell reports a program ended by a signal as 128 plus its number: 143 for SIGTERM, 129 for
    // SIGHUP.
    EXPECT_TRUE(session.waitForText("status=" + std::to_string(128 + test.signalNumber))) << test.prompt;
    // tmux gives 1 while the cursor is visible.
    EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "1");
    EXPECT_EQ(session.screen()[0], titleBar) << test.prompt;
    EXPECT_EQ(session.stationFiles(), std::vector<std::string>{"format.def"});
    EXPECT_EQ(session.readStationFile("format.def"), configuredFile);
}

INSTANTIATE_TEST_SUITE_P(
    EachPrompt, SignalAtAPrompt,
    ::testing::Values(SignalAtPrompt{SIGTERM, {}, "press F2"}, SignalAtPrompt{SIGHUP, {}, "press F2"},
                      SignalAtPrompt{SIGTERM, {"F2"}, "1st line: "}, SignalAtPrompt{SIGHUP, {"F2", "a", "Enter"}, "2nd line: "},
                      SignalAtPrompt{SIGTERM, {"x"}, "Destination:  "},
                      SignalAtPrompt{SIGHUP, {"x", "Enter"}, "Name of the file:  "},
                      SignalAtPrompt{SIGTERM, {"x", "Enter", "t", "o", "o", "l", "Enter"}, "Description: "}),
    [](const ::testing::TestParamInfo<SignalAtPrompt>& info) {
        // The index keeps the names unique, as the same signal occurs at several prompts:
        // Sigterm0, Sighup1, Sigterm2 and so on.
        std::string name = (info.param.signalNumber == SIGTERM ? "Sigterm" : "Sighup") + std::to_string(info.index);
        return name;
    });

// The encoder missing or crashing: the interpreter's message and the failure line, and the
// older tsthost.in kept.
struct EncoderFault {
    const char* what;
    std::string encoder;  // a 7plus for the station directory, or empty for none at all
};

void PrintTo(const EncoderFault& test, std::ostream* out) { *out << test.what; }

class BrokenEncoder : public ::testing::TestWithParam<EncoderFault> {};

TEST_P(BrokenEncoder, LeavesTheOlderUploadAsItWas) {
    const EncoderFault& test = GetParam();
    // The operator names the broken encoder, which lies in the station directory.
    std::vector<std::string> environment = {"COMSPEC=" + binaryDirectory() + "/command", "PATH=/usr/bin:/bin"};
    if (!test.encoder.empty()) environment.push_back("KWIKUP_ENCODER=./7plus");
    TmuxSession session(kwikup(), environment);
    session.writeStationFile("format.def", configuredFile);
    session.writeStationFile("tool.zip", "a file to send");
    session.writeStationFile("tsthost.in", "the upload of an earlier job\r\n");
    if (!test.encoder.empty()) TmuxSession::writeProgram(session.station() / "7plus", test.encoder);
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerJobQuestions(session, "SB NEW", "tool.zip", "test"));
    ASSERT_TRUE(endJobRunPause(session, "could not be coded; tsthost.in is unchanged")) << test.what;
    // A failed encoding is reported on the screen, not by the exit status, which stays 0.
    EXPECT_EQ(session.waitForExit(), 0) << test.what;
    EXPECT_EQ(session.readStationFile("tsthost.in"), "the upload of an earlier job\r\n") << test.what;
    // The encoding batch is gone although the encoder failed, so the clean-up took place.
    EXPECT_FALSE(session.readStationFile("dummy1.bat").has_value()) << test.what;
}

INSTANTIATE_TEST_SUITE_P(MissingOrCrashing, BrokenEncoder,
                         ::testing::Values(EncoderFault{"no encoder on the path", ""},
                                           EncoderFault{"an encoder that crashes", "#!/bin/sh\nkill -SEGV $$\n"}),
                         [](const ::testing::TestParamInfo<EncoderFault>& info) {
                             return info.param.encoder.empty() ? std::string("Missing") : std::string("Crashing");
                         });

// A signal while the interpreter runs ends kwikup at once; the terminal is the
// interpreter's then, in its own modes, and stays usable.
TEST(Faults, ASignalDuringTheJobRunLeavesTheTerminalUsable) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        TmuxSession session("sh");
        session.writeStationFile("format.def", configuredFile);
        // Stands in for the interpreter. The file `started` proves that it runs, and the sleep
        // leaves two seconds in which the signal must arrive.
        TmuxSession::writeProgram(session.station() / "slow", "#!/bin/sh\necho started > started; sleep 2\n");
        startInShell(session, "env COMSPEC=./slow " + kwikup());
        ASSERT_TRUE(session.waitForText("press F2"));
        session.sendKeys({"x"});
        ASSERT_TRUE(answerJobQuestions(session, "SB NEW", "tool.zip", "test"));
        ASSERT_TRUE(session.waitForText("A few moments please!"));
        // Waits up to 5 seconds, 500 times 10 ms. The waiting screen alone does not prove that the
        // interpreter has started.
        for (int tries = 0; tries < 500 && !session.readStationFile("started"); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(session.readStationFile("started")) << "the interpreter did not start";
        ASSERT_EQ(::kill(shellProgramPid(session), signalNumber), 0);
        ASSERT_TRUE(session.waitForText("modes-shown")) << signalNumber;
        EXPECT_TRUE(cookedModesReported(session.screen())) << signalNumber;
        EXPECT_TRUE(session.waitForText("status=" + std::to_string(128 + signalNumber))) << signalNumber;
        EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "1");
    }
}

TEST(Faults, ClosingTheTerminalEndsTheProgramWithNoFileTouched) {
    TmuxSession session("sh");
    session.writeStationFile("format.def", configuredFile);
    startInShell(session, kwikup());
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForText("Destination:  "));
    session.sendText("SB NEW");
    // The echo shows that kwikup has read the answer, so the terminal closes in the middle of a
    // prompt with text typed.
    ASSERT_TRUE(session.waitForText("Destination:  SB NEW"));
    // Has to be asked for while the terminal still exists.
    const int pid = shellProgramPid(session);
    session.closeTerminal();
    // Signal 0 is not delivered; kill only tells whether the process exists. The loop allows 200
    // times 20 ms, 4 seconds, for the end.
    for (int tries = 0; tries < 200 && ::kill(pid, 0) == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(::kill(pid, 0), 0) << "kwikup still runs without its terminal";
    EXPECT_EQ(session.stationFiles(), std::vector<std::string>{"format.def"});
    EXPECT_EQ(session.readStationFile("format.def"), configuredFile);
}

// While the terminal is smaller than the screen it shows one line in its own width,
// broken at a blank; the picture comes back whole once there is room, and typing goes on.
TEST(Faults, ATerminalShrunkBelowTheScreenSaysSoUntilItIsLargeAgain) {
    TmuxSession session(kwikup());
    session.writeStationFile("format.def", configuredFile);
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForText("Destination:  "));
    // At 30 columns "columns" would end at position 34, so the line breaks after "80", at 26. The
    // second size has rows enough and lacks a single column, and all 46 characters of the message
    // fit.
    const struct {
        int columns, rows;
        std::string line;
    } smaller[] = {{30, 20, "Too small: KWIKUP needs 80"}, {79, 30, "Too small: KWIKUP needs 80 columns and 25 rows"}};
    for (const auto& size : smaller) {
        session.resize(size.columns, size.rows);
        EXPECT_TRUE(session.waitForScreen([&](const std::vector<std::string>& rows) {
            bool restBlank = true;
            for (std::size_t r = 1; r < rows.size(); ++r) restBlank = restBlank && trimmed(rows[r]).empty();
            return trimmed(rows[0]) == size.line && restBlank;
        })) << size.columns << " x " << size.rows << ": " << session.screen()[0];
        // Types a "T" at each of the two sizes. Keys pressed while the picture is hidden must not
        // be lost, so the prompt shows "TT" afterwards.
        session.sendText(size.line.substr(0, 1));
    }
    session.resize(80, 25);
    ASSERT_TRUE(session.waitForText(" Destination:  TT"));
    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(rows[0].substr(14, 6), "KWIKUP");
    EXPECT_EQ(rows[7].substr(0, 33), " Give the name of the destination");
}

TEST(Faults, AResizedTerminalIsRepaintedAndTheRunGoesOn) {
    // With echo as the interpreter no batch runs: its arguments appear on the screen, which is the
    // "/C dummy1" awaited below.
    TmuxSession session(kwikup(), {"COMSPEC=/bin/echo"});
    session.writeStationFile("format.def", configuredFile);
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForText("Destination:  "));
    // The answer is typed in two pieces around the changes of size, and must come out whole.
    session.resize(100, 30);
    session.sendText("SB ");
    session.resize(80, 25);
    session.sendText("NEW");
    ASSERT_TRUE(session.waitForText(" Destination:  SB NEW"));
    const std::vector<std::string> rows = session.screen();
    EXPECT_EQ(rows[0].substr(14, 6), "KWIKUP");
    EXPECT_EQ(rows[7].substr(0, 33), " Give the name of the destination");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Name of the file:  "));
    session.sendText("tool.zip");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Description: "));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(endJobRunPause(session, "/C dummy1"));
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.readStationFile("format.def").value_or("").substr(0, 15), "@@top\r\nSB NEW\r\n");
}

}  // namespace
}  // namespace kwikup::e2e
