/*
 * Takes locks on a station directory and checks that a second one is refused while the first
 * lasts, even from the same process and under another name of the directory.
 */
#include "platform/processes/DirectoryLock.h"

#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <optional>

namespace kwikup {
namespace {

TEST(DirectoryLock, IsHeldByOneAtATimeAndGoesWithItsHolder) {
    testing::StationDirectory station;
    std::optional<DirectoryLock> first(std::in_place, ".");
    EXPECT_EQ(first->outcome(), DirectoryLock::Outcome::taken);
    EXPECT_EQ(DirectoryLock(station.path().string()).outcome(), DirectoryLock::Outcome::heldElsewhere);
    // Destroying the holder is what frees the directory.
    first.reset();
    EXPECT_EQ(DirectoryLock(".").outcome(), DirectoryLock::Outcome::taken);
    EXPECT_EQ(DirectoryLock("missing").outcome(), DirectoryLock::Outcome::unavailable);
    // Locking leaves no file behind.
    EXPECT_TRUE(station.empty());
}

}  // namespace
}  // namespace kwikup
