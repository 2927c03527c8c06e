/*
 * Checks DOS wildcards twice: first on bare names, then on a real directory, where the drive, the
 * path and the spelling on disk come in as well. The second test works in a temporary station
 * directory that is also the current one, so relative names reach the files it writes.
 */
#include "platform/files/DosPath.h"
#include "platform/files/DosPattern.h"

#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kwikup {
namespace {

TEST(DosPatternTest, MatchesNameAndExtensionApartWithoutCase) {
    struct Case {
        std::string pattern;
        std::string name;
        bool matches;
    };
    // Name and extension part at the last dot, so "x.tar.upl" fits "*.upl". "*.*" takes names
    // without an extension, but "*" refuses names with one. A ? may stand for nothing at the end
    // of a part, as TOOL?.ZIP for TOOL.ZIP, but not at its start.
    const Case cases[] = {
        {"*.UPL", "TOOL.upl", true},
        {"*.UPL", "tool.UPL", true},
        {"*.upl", "x.tar.upl", true},
        {"*.UPL", "TOOL.uplx", false},
        {"*.UPL", "TOOL.up", false},
        {"*.UPL", "upl", false},
        {"*.*", "anything.txt", true},
        {"*.*", "noextension", true},
        {"*", "noextension", true},
        {"*", "name.txt", false},
        {"*.", "noextension", true},
        {"TOOL.*", "tool.zip", true},
        {"TOOL.*", "toolbox.zip", false},
        {"T*L.ZIP", "TOOL.ZIP", true},
        {"T*L.ZIP", "TOOLS.ZIP", false},
        {"TO?L.ZIP", "tool.zip", true},
        {"TOOL?.ZIP", "TOOL.ZIP", true},
        {"TOOL??.ZIP", "TOOL1.ZIP", true},
        {"TOOL?.ZIP", "TOOL12.ZIP", false},
        {"?OOL.ZIP", "OOL.ZIP", false},
        {"DUMMY2.TXT", "dummy2.txt", true},
        {"dummy2.txt", "dummy2.txt.bak", false},
        {"\x84.TXT", "\x84.txt", true},
        {"\x84.TXT", "\x94.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " " + c.name);
        EXPECT_EQ(matchesDosPattern(c.pattern, c.name), c.matches);
    }
}

TEST(DosPatternTest, FindsTheMatchingFilesOfADirectory) {
    testing::StationDirectory station;
    std::filesystem::create_directory("progs");
    // The name of this directory fits *.UPL, but only files may be found.
    std::filesystem::create_directory("dir.upl");
    for (std::string name : {"TOOL.upl", "other.UPL", "keep.uplx", ".hidden.upl", "progs/OLD.UPL", "progs/a.txt"}) {
        station.write(name, "x");
    }
    // The hidden file is left out too, and the order is fixed, with upper case first.
    EXPECT_EQ(findMatchingFiles("*.UPL"), (std::vector<std::string>{"TOOL.upl", "other.UPL"}));
    EXPECT_EQ(findMatchingFiles("C:*.upl"), (std::vector<std::string>{"TOOL.upl", "other.UPL"}));
    EXPECT_EQ(findMatchingFiles("PROGS\\*.*"), (std::vector<std::string>{"progs/OLD.UPL", "progs/a.txt"}));
    // The extension of the pattern is cut to three characters, so UPLX finds OLD.UPL.
    EXPECT_EQ(findMatchingFiles("PROGS\\*.UPLX"), (std::vector<std::string>{"progs/OLD.UPL"}));
    EXPECT_EQ(findMatchingFiles(station.path().string() + "/progs/*.txt"),
              (std::vector<std::string>{station.path().string() + "/progs/a.txt"}));
    EXPECT_TRUE(findMatchingFiles("missing\\*.*").empty());
    // A missing directory merely finds nothing, while a malformed name or another drive throws.
    for (std::string bad : {"*.U;L", "a.b.*", "progs\\", "A:*.UPL"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(findMatchingFiles(bad), BadDosName);
    }
}

}  // namespace
}  // namespace kwikup
