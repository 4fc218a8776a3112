// TGA through SDL2_image's TGA loader. TGA has no magic number, so the test is
// a plausibility check of the header against what that loader reads.
#include "platform/decoders.h"

#include <SDL.h>
#include <SDL_image.h>

namespace {

// SDL2_image fills what a short file lacks with black, so the length is checked
// here: the header, the identification field, the colour map and then every pixel,
// either stored one by one or, in run-length data, walked packet by packet.
bool tgaDataComplete(ByteSpan bytes, long long width, long long height)
{
    const std::size_t pixelBytes = (bytes.data[16] + 7u) / 8u;
    const std::size_t mapBytes = readLe16(bytes.data + 5) * ((bytes.data[7] + 7u) / 8u);
    std::size_t at = 18u + bytes.data[0] + (bytes.data[1] == 1 ? mapBytes : 0);
    const unsigned long long pixels = static_cast<unsigned long long>(width * height);
    if (bytes.data[2] < 9) // uncompressed
        return at <= bytes.size && (bytes.size - at) / pixelBytes >= pixels;
    unsigned long long covered = 0;
    while (covered < pixels) {
        if (at >= bytes.size)
            return false;
        const std::uint8_t packet = bytes.data[at++];
        const unsigned count = (packet & 0x7Fu) + 1u;
        const std::size_t stored = (packet & 0x80u) ? pixelBytes : pixelBytes * count;
        if (bytes.size - at < stored)
            return false;
        at += stored;
        covered += count;
    }
    return true;
}

} // namespace

bool isTga(ByteSpan bytes)
{
    if (bytes.size < 18 || bytes.size < 18u + bytes.data[0])
        return false;
    const std::uint8_t colourMapType = bytes.data[1];
    const std::uint8_t imageType = bytes.data[2];
    const std::uint8_t mapEntryBits = bytes.data[7];
    const std::uint8_t depth = bytes.data[16];
    const std::uint8_t descriptor = bytes.data[17];
    if (descriptor & 0xC0) // interleaved rows: never written, not read
        return false;
    if (colourMapType == 0)
        return (imageType == 2 || imageType == 10)
               && (depth == 15 || depth == 16 || depth == 24 || depth == 32);
    if (colourMapType == 1)
        return (imageType == 1 || imageType == 9) && depth == 8 && readLe16(bytes.data + 5) > 0
               && (mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32);
    return false;
}

bool loadTga(ByteSpan bytes, DecodedPicture& picture, std::string& reason)
{
    const long long width = readLe16(bytes.data + 12), height = readLe16(bytes.data + 14);
    if (!pictureSizeAllowed(width, height, reason))
        return false;
    if (!tgaDataComplete(bytes, width, height)) {
        reason = "damaged TGA data: cut short";
        return false;
    }
    reason = "damaged or unsupported TGA data";
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data, static_cast<int>(bytes.size));
    if (!stream)
        return false;
    SDL_Surface* surface = IMG_LoadTGA_RW(stream);
    SDL_RWclose(stream);
    if (!surface)
        return false;
    const bool ok = surfaceToPicture(surface, picture, reason);
    SDL_FreeSurface(surface);
    return ok;
}
