#pragma once
// The back buffer: the layer's own pixel array in the surface's format, drawn into
// by the colour, box and text operations and uploaded to the window by PresentScreen.
#include <cstdint>
#include <vector>

struct BackBuffer {
    int width = 0;
    int height = 0;
    int depth = 0;                     // 16: R5G6B5 in uint16_t; 32: X8R8G8B8 in uint32_t; 8: R3G3B2 in uint8_t
    int bytesPerPixel = 0;
    std::vector<std::uint8_t> pixels;  // width * height * bytesPerPixel, top row first, no padding
};

BackBuffer& backBuffer();

// (Re)creates the back buffer at the given size and depth (8, 16 or 32), all black.
void createBackBuffer(int width, int height, int depth);

// Frees it; drawing then does nothing.
void destroyBackBuffer();

// The raw code stored at (x, y); 0 outside. For presenting and for tests.
std::uint32_t backBufferPixel(int x, int y);

// Stores a colour code at (x, y); nothing outside the back buffer. For the text drawing.
void putBackBufferPixel(int x, int y, std::uint32_t code);
