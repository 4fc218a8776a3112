#pragma once
// What the tests may see and reset of the layer's inner state. The program never
// includes this.
#include <cstdint>

// A back-buffer pixel's channels as bytes: the stored level in the top bits, the
// low bits zero (16-bit white reads 248, 252, 248). Black outside the buffer.
struct PixelRgb {
    int r;
    int g;
    int b;
};
PixelRgb backBufferRgb(int x, int y);
