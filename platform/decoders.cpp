/*
 * Picks a decoder for a block of bytes and holds the helpers decoders share. decodePicture walks
 * kDecoders in order, and the first test that accepts settles the outcome: if its load fails, no
 * later entry is tried. pictureSizeAllowed has to pass before allocatePicture, which checks
 * nothing itself.
 */
#include "platform/decoders.h"

namespace {

struct Decoder {
    bool (*test)(ByteSpan bytes);
    bool (*load)(ByteSpan bytes, DecodedPicture& picture, std::string& reason);
};

// TGA has no magic number, so its test is the weakest: it comes after every format
// that has one but DDS, whose magic no TGA header can start with.
constexpr Decoder kDecoders[] = {
    {isBmp, loadBmp},
    {isJpeg, loadJpeg},
    {isPng, loadPng},
    {isBgra, loadBgra},
    {isTga, loadTga},
    {isDds, loadDds},
};

} // namespace

bool pictureSizeAllowed(long long width, long long height, std::string& reason)
{
    if (width <= 0 || height <= 0) {
        reason = "picture without pixels: " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    // Sides are tested first, so the product is at most 16384 x 16384 and cannot overflow; 16384 x
    // 1024 just passes, 16384 x 1025 does not.
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
        reason = "picture too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return false;
    }
    return true;
}

void allocatePicture(DecodedPicture& picture, int width, int height)
{
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
}

std::uint32_t readLe16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

std::uint32_t readLe32(const std::uint8_t* p)
{
    // The top byte is made unsigned before the shift: as an int, 0x80 moved up 24 bits would not
    // fit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t readBe32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool decodePicture(ByteSpan bytes, DecodedPicture& picture, std::string& reason)
{
    for (const Decoder& decoder : kDecoders) {
        if (decoder.test(bytes)) {
            picture = DecodedPicture{};
            if (decoder.load(bytes, picture, reason))
                return true;
            // Whatever a load stored before failing is dropped here.
            picture = DecodedPicture{};
            return false;
        }
    }
    reason = "not a picture in a format this program reads";
    return false;
}
