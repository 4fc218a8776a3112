#pragma once
// A started layer with its window found on the test's X server.
#include "platform/platform.h"
#include "tests/support/program_settings.h"
#include "tests/support/x_helpers.h"

#include <gtest/gtest.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recordProgramSettings();
        ASSERT_EQ(InitLibrary(), 0);
        ASSERT_TRUE(x.ok());
        window = x.findWindow(windowTitle);
        ASSERT_NE(window, 0u);
    }
    void TearDown() override { EndLibrary(); }

    xhelpers::XSession x;
    xhelpers::WindowId window = 0;
};
