// BMP through SDL2's own loader, on the file's bytes in memory.
#include "platform/decoders.h"

#include <SDL.h>

bool isBmp(ByteSpan bytes)
{
    return bytes.size >= 2 && bytes.data[0] == 'B' && bytes.data[1] == 'M';
}

bool surfaceToPicture(SDL_Surface* surface, DecodedPicture& picture, std::string& reason)
{
    if (!pictureSizeAllowed(surface->w, surface->h, reason))
        return false;
    const int bytesPerPixel = surface->format->BytesPerPixel;
    if (bytesPerPixel < 1 || bytesPerPixel > 4 || surface->pitch < surface->w * bytesPerPixel)
        return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    allocatePicture(picture, surface->w, surface->h);
    std::uint8_t* out = picture.rgb.data();
    for (int y = 0; y < surface->h; ++y) {
        const std::uint8_t* p =
            static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
        for (int x = 0; x < surface->w; ++x, p += bytesPerPixel, out += 3) {
            // SDL keeps pixels in the machine's byte order (24-bit ones as bytes
            // in that order too).
            Uint32 pixel = 0;
            for (int i = 0; i < bytesPerPixel; ++i) {
                const int shift = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 8 * i : 8 * (bytesPerPixel - 1 - i);
                pixel |= static_cast<Uint32>(p[i]) << shift;
            }
            SDL_GetRGB(pixel, surface->format, &out[0], &out[1], &out[2]);
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return true;
}

bool loadBmp(ByteSpan bytes, DecodedPicture& picture, std::string& reason)
{
    reason = "damaged or unsupported BMP data";
    // The size is judged from the header before SDL allocates anything for it:
    // a 12-byte OS/2 header has 16-bit sides, the later ones 32-bit sides, the
    // height negative for rows stored top first.
    if (bytes.size < 26)
        return false;
    const std::uint32_t headerSize = readLe32(bytes.data + 14);
    long long width = 0, height = 0;
    if (headerSize == 12) {
        width = readLe16(bytes.data + 18);
        height = readLe16(bytes.data + 20);
    } else if (headerSize >= 16 && bytes.size >= 30) {
        width = static_cast<std::int32_t>(readLe32(bytes.data + 18));
        height = static_cast<std::int32_t>(readLe32(bytes.data + 22));
        if (height < 0)
            height = -height;
    } else {
        return false;
    }
    if (!pictureSizeAllowed(width, height, reason))
        return false;
    reason = "damaged or unsupported BMP data";
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data, static_cast<int>(bytes.size));
    if (!stream)
        return false;
    SDL_Surface* surface = SDL_LoadBMP_RW(stream, 1);
    if (!surface)
        return false;
    const bool ok = surfaceToPicture(surface, picture, reason);
    SDL_FreeSurface(surface);
    return ok;
}
