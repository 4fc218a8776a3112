#pragma once
// The window icon's image form, turned into pixels for the window.
#include <cstddef>
#include <cstdint>

// Decodes a 32 x 32, 24-bit icon image (40-byte header of height 64, bottom-up BGR
// colour, 1-bit mask) into 32 x 32 RGBA bytes, top row first; a masked pixel gets
// alpha 0, every other 255. False, nothing written, for any other form or a short image.
bool decodeIconImage(const unsigned char* image, std::size_t size, std::uint8_t rgba[32 * 32 * 4]);
