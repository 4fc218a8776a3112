#pragma once
// The window as the rest of the layer sees it. The program never includes this.
#include <SDL.h>

#include <cstdint>

// The open window; nullptr before the start, after the end and once it was closed.
SDL_Window* layerWindow();

// Acts on every pending window message: a close request destroys the window, an
// uncovered or resized window shows the last presented screen again, pads that
// come and go are opened and closed.
void handleWindowEvents();

// Nanoseconds on the monotonic clock, which no change of the wall clock moves.
std::int64_t monotonicNanoseconds();
