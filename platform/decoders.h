#pragma once
// The picture decoders behind LoadPixelImage. Each format has a test (does the data
// look like this format?) and a load; the loader tries them in a fixed order and
// the first whose test accepts the data decodes it or gives the reason it cannot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A decoded picture: 8-bit R, G, B for every pixel, top row first, no padding.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The whole file, read into memory.
struct ByteSpan {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Hostile headers are refused before anything is allocated for their pixels.
constexpr long long kMaxPictureSide = 16384;
constexpr long long kMaxPicturePixels = 1LL << 24;

// Refuses sides of zero or less, above kMaxPictureSide, or more than kMaxPicturePixels
// in all; on refusal sets `reason`. Call right after a header gives the size.
bool pictureSizeAllowed(long long width, long long height, std::string& reason);

// Sizes the picture's pixel array (after pictureSizeAllowed).
void allocatePicture(DecodedPicture& picture, int width, int height);

std::uint32_t readLe16(const std::uint8_t* p);
std::uint32_t readLe32(const std::uint8_t* p);
std::uint32_t readBe32(const std::uint8_t* p);

bool isBmp(ByteSpan bytes);
bool loadBmp(ByteSpan bytes, DecodedPicture& picture, std::string& reason);
bool isJpeg(ByteSpan bytes);
bool loadJpeg(ByteSpan bytes, DecodedPicture& picture, std::string& reason);
bool isPng(ByteSpan bytes);
bool loadPng(ByteSpan bytes, DecodedPicture& picture, std::string& reason);
bool isBgra(ByteSpan bytes);
bool loadBgra(ByteSpan bytes, DecodedPicture& picture, std::string& reason);
bool isTga(ByteSpan bytes);
bool loadTga(ByteSpan bytes, DecodedPicture& picture, std::string& reason);
bool isDds(ByteSpan bytes);
bool loadDds(ByteSpan bytes, DecodedPicture& picture, std::string& reason);

// Copies an SDL surface (BMP and TGA come through SDL) into `picture`, every
// pixel through SDL_GetRGB so that 8-, 16-, 24- and 32-bit formats alike give
// 8-bit samples.
struct SDL_Surface;
bool surfaceToPicture(SDL_Surface* surface, DecodedPicture& picture, std::string& reason);

// Decodes with the first format whose test accepts the data; false with a reason
// when none does or that format's load fails.
bool decodePicture(ByteSpan bytes, DecodedPicture& picture, std::string& reason);
