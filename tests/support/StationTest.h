#pragma once

#include "ground/RunState.h"
#include "support/FakeConsoleDevice.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

namespace kwikup::testing {

// A test in a fresh station directory, with the system's console on a fake device and a
// fresh run.
class StationTest : public ::testing::Test {
protected:
    StationDirectory station;
    FakeConsole console;
    FakeConsoleDevice& device = console.device;
    Console& screen = console.screen;
    RunState state;
};

}  // namespace kwikup::testing
