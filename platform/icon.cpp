/*
 * Turns an icon image held in memory into RGBA bytes. decodeIconImage checks the length, then the
 * header fields, and only then walks the output row by row, joining colour from one block with
 * alpha from the mask behind it.
 */
#include "platform/icon.h"

namespace {

constexpr int side = 32;
constexpr std::size_t headerBytes = 40;
constexpr std::size_t colourBytes = side * side * 3;
constexpr std::size_t maskBytes = side * side / 8;

std::uint32_t read32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t read16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

bool decodeIconImage(const unsigned char* image, std::size_t size, std::uint8_t rgba[side * side * 4])
{
    // At least 40 + 3072 + 128 = 3240 bytes, tested before any header field is read; extra bytes
    // are ignored.
    if (!image || size < headerBytes + colourBytes + maskBytes) return false;
    // The header's height counts colour and mask rows together, hence twice the side.
    if (read32(image) != headerBytes || read32(image + 4) != side || read32(image + 8) != 2 * side
        || read16(image + 12) != 1 || read16(image + 14) != 24 || read32(image + 16) != 0 || read32(image + 32) != 0)
        return false;
    const unsigned char* colour = image + headerBytes;
    const unsigned char* mask = colour + colourBytes;
    for (int y = 0; y < side; ++y) {
        // Both colour and mask rows run bottom-up.
        const unsigned char* row = colour + static_cast<std::size_t>(side - 1 - y) * side * 3;
        // Mask rows are 4 bytes with no padding, so y = 0 starts at offset 124.
        const unsigned char* maskRow = mask + static_cast<std::size_t>(side - 1 - y) * (side / 8);
        for (int x = 0; x < side; ++x) {
            std::uint8_t* out = rgba + (static_cast<std::size_t>(y) * side + x) * 4;
            out[0] = row[x * 3 + 2];
            out[1] = row[x * 3 + 1];
            out[2] = row[x * 3];
            // The leftmost pixel is the high bit: x = 10 tests 0x20 in byte 1.
            out[3] = (maskRow[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
        }
    }
    return true;
}
