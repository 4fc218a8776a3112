#pragma once
// A started layer with its window found on the test's X server.
#include "platform/platform.h"
#include "tests/support/x_helpers.h"

#include <gtest/gtest.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

inline constexpr const char* windowTitle = "Quillmere v1.2";

// The set-up the program records before its start.
inline void recordProgramSettings()
{
    SetWindowCaption(windowTitle);
    ChangeWindowMode(1);
    SetScreenMode(226, 130, 16, 60);
    EnableWindowResize(1, 1);
    SetRunWhileInactive(1);
    SetWindowIconResource(101);
    SetLogOutput(0);
    SetAllowSecondInstance(1);
}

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
