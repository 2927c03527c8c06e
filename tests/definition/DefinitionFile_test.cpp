/*
 * Checks how the eight lines of format.def get into a RunState and back to disk: a test reads the
 * file, may change a slot or the destination, writes, and compares bytes. Reading and writing go
 * through the shared textFile(), which is closed again after success; after a failed call on an
 * existing file the tests call closeAll before they look at the bytes. failureOf turns a failing
 * call into its error number, with 0 standing for no failure.
 */
#include "definition/DefinitionFile.h"
#include "files/TextFile.h"
#include "ground/RunFailure.h"
#include "support/Failures.h"
#include "support/StationDirectory.h"

#include <csignal>
#include <filesystem>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace kwikup {
namespace {

using testing::failureOf;
using testing::StationDirectory;

const std::string eightLines = "@@top\r\nSP DL1ABC @ DB0XYZ\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nfoot 1\r\nfoot 2\r\n/EX\r\n";

// The destination is line 2 of the file as read, and what the run sets it to is line 2 as written.
TEST(DefinitionFile, ReadsEightLinesAndWritesThemBackByteForByte) {
    StationDirectory station;
    station.write("format.def", eightLines);
    RunState state;
    readDefinitionFile(state);
    EXPECT_EQ(state.definitionLines.slot(1), "@@top");
    EXPECT_EQ(state.destination(), "SP DL1ABC @ DB0XYZ");
    EXPECT_EQ(state.definitionLines.slot(4), "");
    EXPECT_EQ(state.definitionLines.slot(8), "/EX");
    EXPECT_FALSE(textFile().isOpen());
    state.destination() = "SB ALL@EU";
    writeDefinitionFile(state);
    EXPECT_EQ(station.read("format.def"),
              "@@top\r\nSB ALL@EU\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nfoot 1\r\nfoot 2\r\n/EX\r\n");
    EXPECT_FALSE(textFile().isOpen());
}

TEST(DefinitionFile, LinesNineAndOnAreIgnoredAndDropped) {
    StationDirectory station;
    // Ten lines go in and eight come out, so rewriting a longer file shortens it.
    station.write("format.def", eightLines + "ninth\r\ntenth\r\n");
    RunState state;
    readDefinitionFile(state);
    writeDefinitionFile(state);
    EXPECT_EQ(station.read("format.def"), eightLines);
}

TEST(DefinitionFile, NothingIsTrimmedOrValidated) {
    StationDirectory station;
    // Eight lines, although most are blank or odd: the last one has no line end and still counts.
    // Writing ends each line with CR LF, so the result is two bytes longer than the input.
    const std::string odd = "  @@TOP \r\n\r\n\t\r\n   \r\n\xe1\xff\r\n\r\n\r\nno end";
    station.write("format.def", odd);
    RunState state;
    readDefinitionFile(state);
    EXPECT_EQ(state.definitionLines.slot(1), "  @@TOP ");
    EXPECT_EQ(state.definitionLines.slot(8), "no end");
    writeDefinitionFile(state);
    EXPECT_EQ(station.read("format.def"), odd + "\r\n");
}

TEST(DefinitionFile, AMissingOrShortFileFailsAndIsLeftUnchanged) {
    StationDirectory station;
    RunState state;
    // A missing file gives 53, and the read does not create it; a file that ends before its eighth
    // line gives 62.
    EXPECT_EQ(failureOf([&] { readDefinitionFile(state); }), 53);
    EXPECT_FALSE(station.exists("format.def"));
    const std::string sevenLines = "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n";
    station.write("format.def", sevenLines);
    EXPECT_EQ(failureOf([&] { readDefinitionFile(state); }), 62);
    // Closes whatever the failed read left open before the bytes are compared.
    textFile().closeAll();
    EXPECT_EQ(station.read("format.def"), sevenLines);
}

TEST(DefinitionFile, LinesThatWouldNotReadBackAsWrittenLoseOnlyTheBytesInTheWay) {
    StationDirectory station;
    // A typed Ctrl-Z, and a LF before a CR that a line took from a file such as "x\n\0\r\n".
    using namespace std::string_literals;
    station.write("format.def", "@@top\r\n\r\n%O\r\n\r\n@@bottom\r\nfoot\n\0\r\nB\r\n/EX\r\n"s);
    RunState state;
    readDefinitionFile(state);
    EXPECT_EQ(state.definitionLines.slot(6), "foot\n");
    state.definitionLines.slot(7) = "73\x1a de QZ0XWV";
    writeDefinitionFile(state);
    EXPECT_EQ(station.read("format.def"), "@@top\r\n\r\n%O\r\n\r\n@@bottom\r\nfoot\r\n73 de QZ0XWV\r\n/EX\r\n");
    RunState again;
    readDefinitionFile(again);
    EXPECT_EQ(again.definitionLines.slot(7), "73 de QZ0XWV");
    EXPECT_EQ(again.definitionLines.slot(8), "/EX");
}

TEST(DefinitionFile, AWriteThatFailsLeavesTheOldFileWhole) {
    // Lowers the file-size limit of this process for one scope. SIGXFSZ has to be ignored
    // meanwhile, or a write past the limit would kill the test instead of returning an error.
    struct FileSizeLimit {
        rlimit old{};
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        explicit FileSizeLimit(rlim_t bytes) {
            ::getrlimit(RLIMIT_FSIZE, &old);
            rlimit limited = old;
            // Only the soft limit drops; with the hard limit unchanged, the destructor may raise
            // it again.
            limited.rlim_cur = bytes;
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit() {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
    };
    // Road 0 blocks the name format.$$$ with a directory, so the new file cannot be started. Road
    // 1 lets it start and stops it part way.
    for (int road = 0; road < 2; ++road) {
        StationDirectory station;
        station.write("format.def", eightLines);
        RunState state;
        readDefinitionFile(state);
        state.destination() = "SB NEW";
        std::uint16_t failure = 0;
        if (road == 0) {
            std::filesystem::create_directory(station.path() / "format.$$$");
            failure = failureOf([&] { writeDefinitionFile(state); });
        } else {
            // The first two lines take 7 + 8 = 15 bytes, so a limit of 20 is met within the third.
            // The limit ends with this block, before the checks.
            FileSizeLimit limit(20);
            failure = failureOf([&] { writeDefinitionFile(state); });
            EXPECT_EQ(failure, 61);
        }
        EXPECT_NE(failure, 0) << road;
        textFile().closeAll();
        EXPECT_EQ(station.read("format.def"), eightLines) << road;
        // On road 0 the directory made by the test still stands; on road 1 the partly written file
        // has been removed.
        EXPECT_EQ(station.exists("format.$$$"), road == 0) << road;
    }
}

}  // namespace
}  // namespace kwikup
