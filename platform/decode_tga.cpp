// TGA through SDL2_image's TGA loader. TGA has no magic number, so the test is
// a plausibility check of the header against what that loader reads.
#include "platform/decoders.h"

#include <SDL.h>
#include <SDL_image.h>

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
        return (imageType == 2 || imageType == 10) && (depth == 15 || depth == 16 || depth == 24 || depth == 32);
    if (colourMapType == 1)
        return (imageType == 1 || imageType == 9) && depth == 8 && readLe16(bytes.data + 5) > 0
               && (mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32);
    return false;
}

bool loadTga(ByteSpan bytes, DecodedPicture& picture, std::string& reason)
{
    if (!pictureSizeAllowed(readLe16(bytes.data + 12), readLe16(bytes.data + 14), reason))
        return false;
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
