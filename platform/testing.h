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

// Back to the start: size 16, thickness 6, no font built. The face stays loaded.
void resetDefaultFont();

// Whether a default font exists now.
bool defaultFontBuilt();

// The face file and family that fontconfig gave (loading it if need be); "" when none.
struct DefaultFontFace {
    const char* file;
    const char* family;
};
DefaultFontFace defaultFontFace();

// The ascent and descent of the default font's cell at `size` pixels.
bool defaultFaceMetrics(int size, int* ascent, int* descent);
