/*
 * Checks how a file is replaced in one step: the new content goes into a file of its own in the
 * target's directory, and takePlaceOf or renameOnto puts that file under the target's name. The
 * tests use relative names, so each needs its StationDirectory before the first ReplacementFile. A
 * replacement that is given up takes its file with it when it is destroyed;
 * removeLeftoverReplacementFiles clears away files whose process ended without doing so.
 */
#include "platform/files/ReplacementFile.h"
#include "support/StationDirectory.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kwikup {
namespace {

TEST(ReplacementFile, TakesThePlaceOfTheOldFileOnlyWhenComplete) {
    testing::StationDirectory station;
    station.write("tsthost.in", "old");
    {
        ReplacementFile abandoned("tsthost.in");
        ASSERT_EQ(::write(abandoned.descriptor(), "half", 4), 4);
    }
    EXPECT_EQ(station.read("tsthost.in"), "old");
    {
        ReplacementFile made("tsthost.in");
        ASSERT_EQ(::write(made.descriptor(), "new", 3), 3);
        made.takePlaceOf("tsthost.in");
    }
    EXPECT_EQ(station.read("tsthost.in"), "new");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(station.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(ReplacementFile, ReportsTheHostsRefusal) {
    testing::StationDirectory station;
    try {
        ReplacementFile impossible("missing/tsthost.in");
        FAIL() << "made in a directory that is not there";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

namespace fs = std::filesystem;

TEST(ReplacementFile, ReplacesALinkWithoutFollowingItAndKeepsTheModeAndGroupOfAFile) {
    testing::StationDirectory station;
    station.write("victim", "victim");
    ::chmod("victim", 0600);
    fs::create_symlink(station.path() / "victim", "0");
    station.write("tsthost.in", "old");
    ::chmod("tsthost.in", 0640);
    // An owner of -1 leaves the owner as it is. A process with group 0 gives the file the
    // different group 65534, so a replacement that merely took the process's group would be
    // noticed; any other process uses its own group.
    ASSERT_EQ(::chown("tsthost.in", static_cast<uid_t>(-1), ::getegid() == 0 ? 65534 : ::getegid()), 0);
    for (const char* name : {"0", "tsthost.in"}) {
        ReplacementFile made(name);
        made.renameOnto(name);
        // Writing goes on in its place.
        ASSERT_EQ(::write(made.descriptor(), "new", 3), 3);
    }
    EXPECT_EQ(station.read("victim"), "victim");
    struct stat status {};
    ASSERT_EQ(::lstat("victim", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // lstat does not follow links, so a link still standing under this name would fail the S_ISREG
    // check.
    ASSERT_EQ(::lstat("0", &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(station.read("0"), "new");
    ASSERT_EQ(::lstat("tsthost.in", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_gid, ::getegid() == 0 ? 65534u : ::getegid());
    EXPECT_EQ(station.read("tsthost.in"), "new");
}

// A process that has ended, and its number.
pid_t endedProcess() {
    // The child leaves by _exit, so it does not flush the output buffers it inherited from the
    // test. The wait is needed because an ended child keeps its process number until it is waited
    // for.
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(ReplacementFile, ALaterRunRemovesOnlyTheFilesOfProcessesThatHaveEnded) {
    testing::StationDirectory station;
    const std::string ended = std::to_string(endedProcess());
    const std::string own = std::to_string(::getpid());
    std::string ownFile;
    {
        ReplacementFile running("tsthost.in");
        for (const auto& entry : fs::directory_iterator(".")) ownFile = entry.path().filename();
        // Named after this process, its start and a count.
        EXPECT_TRUE(ownFile.starts_with(".kwikup-" + own + "-")) << ownFile;
        // The last of these has this process's number but another start, as when a number is given
        // out again, so it is left over although a process with that number is running.
        const std::vector<std::string> leftovers = {".kwikup-" + ended + "-0", ".kwikup-" + ended + "-4711-0",
                                                    ".kwikup-" + own + "-1-0"};
        // The first of these names a running process and gives no start to compare. The others
        // miss the pattern: no process number, no count, something after the count, no leading
        // dot.
        const std::vector<std::string> kept = {".kwikup-" + own + "-7", ".kwikup-x-0", ".kwikup-" + ended,
                                               ".kwikup-" + ended + "-0.txt", "kwikup-" + ended + "-0"};
        for (const std::string& name : leftovers) station.write(name, "partial");
        for (const std::string& name : kept) station.write(name, "kept");
        fs::create_directory(".kwikup-" + ended + "-9");
        removeLeftoverReplacementFiles(".");
        for (const std::string& name : leftovers) EXPECT_FALSE(station.exists(name)) << name;
        for (const std::string& name : kept) EXPECT_TRUE(station.exists(name)) << name;
        EXPECT_TRUE(station.exists(ownFile));
        EXPECT_TRUE(fs::is_directory(".kwikup-" + ended + "-9"));
    }
    EXPECT_FALSE(station.exists(ownFile));
}

}  // namespace
}  // namespace kwikup
