/*
 * Checks how the programs that come along are found through the environment. offerBundledPrograms
 * sets COMSPEC and puts a directory at the front of PATH unless COMSPEC is there already;
 * findInstalledEncoder goes by KWIKUP_ENCODER or else by PATH. The tests set these variables
 * themselves before each call, since the results depend on them.
 */
#include "platform/processes/BundledPrograms.h"
#include "support/EnvironmentVariable.h"
#include "support/StationDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kwikup {
namespace {

// The test program stands in the build's bin directory, beside the interpreter.
std::filesystem::path programDirectory() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

TEST(BundledPrograms, WithoutComspecTheInterpreterBesideTheProgramIsNamedAndItsDirectorySearchedFirst) {
    testing::EnvironmentVariable comspec("COMSPEC", std::nullopt);
    testing::EnvironmentVariable path("PATH", "/usr/bin:/bin");
    offerBundledPrograms("../libexec/kwikup/command");
    // Nothing is found at the place given, so the one beside the program is taken.
    EXPECT_EQ(std::string(std::getenv("COMSPEC")), (programDirectory() / "command").string());
    EXPECT_EQ(std::string(std::getenv("PATH")), programDirectory().string() + ":/usr/bin:/bin");
}

TEST(BundledPrograms, TheInstalledPlaceComesBeforeTheOneBesideTheProgram) {
    testing::EnvironmentVariable comspec("COMSPEC", std::nullopt);
    testing::EnvironmentVariable path("PATH", std::nullopt);
    // The build's own bin directory, reached as an installation would lay it out.
    offerBundledPrograms("../" + programDirectory().filename().string() + "/7plus");
    // The name is compared as a string, so the ".." must be gone from it.
    EXPECT_EQ(std::string(std::getenv("COMSPEC")), (programDirectory() / "7plus").string());
    // With PATH unset the directory stands alone: a colon after it would leave an empty entry,
    // which means the working directory.
    EXPECT_EQ(std::string(std::getenv("PATH")), programDirectory().string());
}

TEST(BundledPrograms, AComspecOfTheUsersLeavesTheEnvironmentAlone) {
    // An empty COMSPEC counts as set, too.
    for (const std::string named : {"/opt/dos/command", ""}) {
        testing::EnvironmentVariable comspec("COMSPEC", named);
        testing::EnvironmentVariable path("PATH", "/usr/bin");
        offerBundledPrograms("../libexec/kwikup/command");
        EXPECT_EQ(std::string(std::getenv("COMSPEC")), named);
        EXPECT_EQ(std::string(std::getenv("PATH")), "/usr/bin");
    }
}

// The station directory holds strangers' mail: its 7plus is taken only when the operator
// names it.
TEST(BundledPrograms, TheEncoderIsTheOneInstalledNeverOneOfTheStationDirectory) {
    testing::StationDirectory station;
    for (const char* name : {"7plus", "7PLUS.BAT", "7plus.com", "installed/7plus"}) {
        std::filesystem::create_directories(station.path() / "installed");
        station.writeProgram(name, "#!/bin/sh\n");
    }
    station.write("notes.txt", "");
    const std::string installed = (station.path() / "installed/7plus").string();
    {
        testing::EnvironmentVariable named("KWIKUP_ENCODER", std::nullopt);
        // The empty entry, "." and the station's own full path all lead to a 7plus in the station
        // directory, and "relative" is no full path. They are passed over until "installed" comes,
        // which is another directory although it lies inside.
        testing::EnvironmentVariable path("PATH", ":.:" + station.path().string() + ":relative:" +
                                                      (station.path() / "installed").string() + ":/usr/bin");
        EXPECT_EQ(findInstalledEncoder(), installed);
        testing::EnvironmentVariable none("PATH", ".:" + station.path().string());
        EXPECT_EQ(findInstalledEncoder(), std::nullopt);
        testing::EnvironmentVariable unset("PATH", std::nullopt);
        EXPECT_EQ(findInstalledEncoder(), std::nullopt);
    }
    // A name given by the operator may point into the station directory; it comes back as a full
    // path, without the "./".
    testing::EnvironmentVariable named("KWIKUP_ENCODER", "./7plus");
    EXPECT_EQ(findInstalledEncoder(), (station.path() / "7plus").string());
    // The one named runs; only the others are look-alikes.
    EXPECT_EQ(encoderLookalikesHere(findInstalledEncoder()), (std::vector<std::string>{"7PLUS.BAT", "7plus.com"}));
}

}  // namespace
}  // namespace kwikup
