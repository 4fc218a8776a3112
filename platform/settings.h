#pragma once
// The set-up that the Set... calls record before InitLibrary, in one place.

struct PlatformSettings {
    char caption[256] = "";      // window title; empty: the program's name
    int windowed = 1;            // ChangeWindowMode
    int width = 640;             // SetScreenMode: drawing area
    int height = 480;
    int depth = 16;              // bits per pixel of the back buffer: 8, 16 or 32
    int refreshRate = 60;        // asked for; nothing depends on it
    int resizable = 0;           // EnableWindowResize
    int keepAspect = 0;
    int runWhileInactive = 0;    // SetRunWhileInactive
    int iconResource = -1;       // SetWindowIconResource; -1: none
    int logOutput = 0;           // SetLogOutput: this layer never writes a log, whatever is set
    int allowSecondInstance = 0; // SetAllowSecondInstance: copies never block each other here
};

PlatformSettings& platformSettings();
