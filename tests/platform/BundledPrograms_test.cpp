/*
 * Checks how offerBundledPrograms sets COMSPEC and PATH from a path relative to the program's
 * directory. That place comes first, then the same file name beside the program, and the directory
 * of the interpreter chosen goes to the front of PATH. A COMSPEC that is already set keeps both
 * variables as they are.
 */
#include "platform/BundledPrograms.h"
#include "support/EnvironmentVariable.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace kwikup {
namespace {

// The test program stands in the build's bin directory, beside the interpreter.
std::filesystem::path programDirectory() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

TEST(BundledPrograms, WithoutComspecTheInterpreterBesideTheProgramIsNamedAndItsDirectorySearchedFirst) {
    testing::EnvironmentVariable comspec("COMSPEC", std::nullopt);
    testing::EnvironmentVariable path("PATH", "/usr/bin:/bin");
    offerBundledPrograms("../libexec/kwikup/command");
    EXPECT_EQ(std::string(std::getenv("COMSPEC")), (programDirectory() / "command").string());
    EXPECT_EQ(std::string(std::getenv("PATH")), programDirectory().string() + ":/usr/bin:/bin");
}

TEST(BundledPrograms, TheInstalledPlaceComesBeforeTheOneBesideTheProgram) {
    testing::EnvironmentVariable comspec("COMSPEC", std::nullopt);
    testing::EnvironmentVariable path("PATH", std::nullopt);
    // The build's own bin directory, reached as an installation would lay it out.
    offerBundledPrograms("../" + programDirectory().filename().string() + "/7plus");
    EXPECT_EQ(std::string(std::getenv("COMSPEC")), (programDirectory() / "7plus").string());
    EXPECT_EQ(std::string(std::getenv("PATH")), programDirectory().string());
}

TEST(BundledPrograms, AComspecOfTheUsersLeavesTheEnvironmentAlone) {
    // A COMSPEC that is set but empty still counts as the user's own.
    for (const std::string named : {"/opt/dos/command", ""}) {
        testing::EnvironmentVariable comspec("COMSPEC", named);
        testing::EnvironmentVariable path("PATH", "/usr/bin");
        offerBundledPrograms("../libexec/kwikup/command");
        EXPECT_EQ(std::string(std::getenv("COMSPEC")), named);
        EXPECT_EQ(std::string(std::getenv("PATH")), "/usr/bin");
    }
}

}  // namespace
}  // namespace kwikup
