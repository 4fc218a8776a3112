// The drawing surface: the back buffer, colour codes, boxes and clearing.
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/surface.h"
#include "platform/testing.h"

#include <algorithm>
#include <cstring>

namespace {

// The back buffer is the one draw target there is.
constexpr int backBufferTarget = -2;

// Zero marks an unsupported depth; createBackBuffer relies on it to end up with no buffer.
int bytesForDepth(int depth)
{
    switch (depth) {
    case 8: return 1;
    case 16: return 2;
    case 32: return 4;
    default: return 0;
    }
}

// Until the back buffer exists, codes follow the depth the program asked for.
int surfaceDepth()
{
    // bytesPerPixel is nonzero just while a buffer exists, so it serves as the existence test.
    const BackBuffer& buffer = backBuffer();
    return buffer.bytesPerPixel ? buffer.depth : platformSettings().depth;
}

void storePixel(std::uint8_t* at, int bytesPerPixel, std::uint32_t code)
{
    // memcpy stores the code in the machine's byte order without needing an aligned pointer; the
    // casts drop bits above the pixel's width.
    switch (bytesPerPixel) {
    case 1: *at = static_cast<std::uint8_t>(code); break;
    case 2: { std::uint16_t v = static_cast<std::uint16_t>(code); std::memcpy(at, &v, 2); break; }
    case 4: std::memcpy(at, &code, 4); break;
    default: break;
    }
}

// Fills left <= x < right, top <= y < bottom, clipped to the back buffer.
void fillBox(int left, int top, int right, int bottom, std::uint32_t code)
{
    BackBuffer& buffer = backBuffer();
    // Clipping a box wholly outside crosses its edges: x from -10 to -2 becomes 0 to -2 and is
    // dropped below. With no buffer, width and height are 0, so the pixel array is never touched.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, buffer.width);
    bottom = std::min(bottom, buffer.height);
    if (left >= right || top >= bottom) return;
    const int bpp = buffer.bytesPerPixel;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* row = buffer.pixels.data() + (static_cast<std::size_t>(y) * buffer.width) * bpp;
        for (int x = left; x < right; ++x) storePixel(row + static_cast<std::size_t>(x) * bpp, bpp, code);
    }
}

} // namespace

BackBuffer& backBuffer()
{
    static BackBuffer buffer;
    return buffer;
}

void createBackBuffer(int width, int height, int depth)
{
    BackBuffer& buffer = backBuffer();
    const int bpp = bytesForDepth(depth);
    // A bad size or depth also discards the buffer that was there before.
    if (width <= 0 || height <= 0 || bpp == 0) {
        destroyBackBuffer();
        return;
    }
    buffer.width = width;
    buffer.height = height;
    buffer.depth = depth;
    buffer.bytesPerPixel = bpp;
    buffer.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bpp, 0);
    // Runs last because it reads the fields set above, through MakeColor and fillBox. The zeros
    // from assign are not enough at depth 32, where black is 0xFF000000.
    ClearDrawTarget();
}

void destroyBackBuffer()
{
    BackBuffer& buffer = backBuffer();
    // Zero sizes and bytesPerPixel turn later drawing into no-ops and send surfaceDepth back to
    // the recorded setting.
    buffer = BackBuffer();
    buffer.pixels.shrink_to_fit();
}

std::uint32_t backBufferPixel(int x, int y)
{
    const BackBuffer& buffer = backBuffer();
    if (x < 0 || y < 0 || x >= buffer.width || y >= buffer.height) return 0;
    const std::uint8_t* at = buffer.pixels.data()
        + (static_cast<std::size_t>(y) * buffer.width + x) * buffer.bytesPerPixel;
    switch (buffer.bytesPerPixel) {
    case 1: return *at;
    case 2: { std::uint16_t v; std::memcpy(&v, at, 2); return v; }
    case 4: { std::uint32_t v; std::memcpy(&v, at, 4); return v; }
    default: return 0;
    }
}

void putBackBufferPixel(int x, int y, std::uint32_t code)
{
    BackBuffer& buffer = backBuffer();
    if (x < 0 || y < 0 || x >= buffer.width || y >= buffer.height) return;
    storePixel(buffer.pixels.data() + (static_cast<std::size_t>(y) * buffer.width + x) * buffer.bytesPerPixel,
               buffer.bytesPerPixel, code);
}

PixelRgb backBufferRgb(int x, int y)
{
    // Reverses MakeColor's packing with the lost low bits left zero: the 8-bit code 0xFF gives
    // 224, 224, 192.
    const std::uint32_t code = backBufferPixel(x, y);
    switch (backBuffer().depth) {
    case 8: return {static_cast<int>(code & 0xE0), static_cast<int>((code << 3) & 0xE0), static_cast<int>((code << 6) & 0xC0)};
    case 16: return {static_cast<int>((code >> 8) & 0xF8), static_cast<int>((code >> 3) & 0xFC), static_cast<int>((code << 3) & 0xF8)};
    case 32: return {static_cast<int>((code >> 16) & 0xFF), static_cast<int>((code >> 8) & 0xFF), static_cast<int>(code & 0xFF)};
    default: return {0, 0, 0};
    }
}

// Channels outside 0 to 255 wrap instead of saturating, so 256 counts as 0. At depth 16, (255,
// 128, 0) is cut to 31, 32, 0 and packs to 0xFC00. A code fits only the depth it was made for.
unsigned int MakeColor(int r, int g, int b)
{
    // Each channel keeps the top bits of its byte; bits of no channel are ones.
    const unsigned int red = static_cast<unsigned int>(r) & 0xFF;
    const unsigned int green = static_cast<unsigned int>(g) & 0xFF;
    const unsigned int blue = static_cast<unsigned int>(b) & 0xFF;
    switch (surfaceDepth()) {
    case 8: return (red >> 5) << 5 | (green >> 5) << 2 | (blue >> 6);
    case 32: return 0xFF000000u | red << 16 | green << 8 | blue;
    default: return (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
    }
}

int DrawRect(int x1, int y1, int x2, int y2, unsigned int colour, int filled)
{
    // Corners may come in any order; the larger coordinate stays exclusive, so equal ones enclose
    // nothing.
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (left == right || top == bottom) return 0;
    if (filled) {
        fillBox(left, top, right, bottom, colour);
        return 0;
    }
    // The one-pixel frame of the same box.
    fillBox(left, top, right, top + 1, colour);
    // The side columns skip the rows already drawn. From (0, 0) to (4, 3), rows 0 and 2 are full
    // and the sides fill row 1; in a box one pixel high the sides come out empty and fillBox drops
    // them.
    fillBox(left, bottom - 1, right, bottom, colour);
    fillBox(left, top + 1, left + 1, bottom - 1, colour);
    fillBox(right - 1, top + 1, right, bottom - 1, colour);
    return 0;
}

int ClearDrawTarget()
{
    // Black as MakeColor gives it, so that cleared pixels compare equal to its code.
    const BackBuffer& buffer = backBuffer();
    fillBox(0, 0, buffer.width, buffer.height, MakeColor(0, 0, 0));
    return 0;
}

int SetDrawTarget(int target)
{
    return target == backBufferTarget ? 0 : -1;
}
