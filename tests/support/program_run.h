#pragma once
// The real executable run as a child process in a folder of its own, and the screens
// its window shows watched from outside, through screenshots under Xvfb.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/picture_files.h"
#include "tests/support/x_helpers.h"

using RunClock = std::chrono::steady_clock;

struct ProgramRun {
    pid_t pid = -1;
    RunClock::time_point start;
    std::string stderrPath;
    bool ended = false;
    int status = -1000; // the exit status once ended; -1000 - signal when killed by one
    long peakMemoryKb = 0; // its largest resident set, once ended

    double millisecondsSinceStart() const;
    // Whether the process has ended (reaps it when it has).
    bool hasEnded();
    // Waits up to timeoutMs for the end; kills the process if it does not come.
    // Returns the exit status.
    int waitForEnd(int timeoutMs = 20000);
    std::string standardError() const;
};

// Copies samples/1.jpg and samples/2.jpg into `folder`.
void copySamplePair(const std::string& folder);

struct RunOptions {
    std::vector<std::string> arguments;
    bool withoutDisplay = false; // DISPLAY and SDL_VIDEODRIVER removed from the environment
};

// Starts `executable` with `folder` as its working directory, standard error into a
// file outside that folder.
ProgramRun startProgram(const std::string& executable, const std::string& folder, const RunOptions& options = {});

// Every mapped top-level window with this title, in the order X lists them.
std::vector<xhelpers::WindowId> windowsTitled(xhelpers::XSession& x, const std::string& title);

// Moves a top-level window to (x, y) on the screen: without a window manager the
// copies' windows open on top of each other, and a covered window reads as the one above.
void moveWindow(xhelpers::XSession& x, xhelpers::WindowId window, int left, int top);

// The window's _NET_WM_ICON as X holds it: width, height, then one 0xAARRGGBB value
// per pixel, top row first; empty when it has none.
std::vector<unsigned long> windowIcon(xhelpers::XSession& x, xhelpers::WindowId window);

RgbPicture toPicture(const xhelpers::RgbImage& image);

// A change of screen: its index among the expected ones, when the capture that first
// showed it had returned, and when the capture before that one had begun; so it was
// presented after `previousCapture` and before `seen` (ms since the program's start).
struct Sighting {
    int screen;
    double seen;
    double previousCapture;
};

struct WatchResult {
    std::vector<Sighting> sightings;   // in order of appearance, each change of screen once
    int unknownFrames = 0;             // frames neither black nor any expected screen
    int nonBlackFrames = 0;
    RgbPicture lastUnknown;
};

// Captures the window titled `title` over and over until the program ends, `timeoutMs`
// passes, or `onScreen` (called at every change to another expected screen, with its
// index) returns false. Frames are compared at the precision of a `depth`-bit back
// buffer; all-black frames (before the first screen) are passed over.
WatchResult watchScreens(ProgramRun& run, xhelpers::XSession& x, const std::string& title,
                         const std::vector<RgbPicture>& screens, int depth,
                         const std::function<bool(int screen)>& onScreen, int timeoutMs = 20000);

// The indexes of the sightings, in order.
std::vector<int> screenOrder(const WatchResult& watch);
