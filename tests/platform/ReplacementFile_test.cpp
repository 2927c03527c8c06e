#include "platform/ReplacementFile.h"
#include "support/StationDirectory.h"

#include <filesystem>
#include <system_error>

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

}  // namespace
}  // namespace kwikup
