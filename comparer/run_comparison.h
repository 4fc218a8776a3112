#pragma once
// The whole of one run: set-up, start, intake, the five screens, the wait for the
// user, the end.

// ---- The window's set-up ----
constexpr const char* windowCaption = "Quillmere v1.2";
constexpr int drawingWidth = 226;
constexpr int drawingHeight = 130;
constexpr int colourDepth = 16;
constexpr int refreshRate = 60;
constexpr int iconResource = 101;
constexpr int backBufferTarget = -2;

// Runs the comparison of "1.jpg" and "2.jpg" in the working directory. Returns the
// exit status: 0 after the result screen, 1 when a picture is refused (its reason on
// standard error), -1 when the platform cannot start.
int runComparison();
