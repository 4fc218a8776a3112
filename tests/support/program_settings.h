#pragma once
// The set-up the program records before its start, for tests and measurements
// that start the layer the way the program does.
#include "platform/platform.h"

inline constexpr const char* windowTitle = "Quillmere v1.2";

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
