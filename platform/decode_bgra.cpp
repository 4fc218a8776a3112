// The program's own raw format: "BGRA", the width and the height as little-endian
// 32-bit integers, then the rows top first, each pixel as B, G, R, A bytes.
#include "platform/decoders.h"

#include <cstring>

namespace {

constexpr std::size_t kBgraHeaderBytes = 12;

} // namespace

bool isBgra(ByteSpan bytes)
{
    return bytes.size >= 4 && std::memcmp(bytes.data, "BGRA", 4) == 0;
}

bool loadBgra(ByteSpan bytes, DecodedPicture& picture, std::string& reason)
{
    if (bytes.size < kBgraHeaderBytes) {
        reason = "damaged BGRA data";
        return false;
    }
    const long long width = readLe32(bytes.data + 4);
    const long long height = readLe32(bytes.data + 8);
    if (!pictureSizeAllowed(width, height, reason))
        return false;
    if (bytes.size != kBgraHeaderBytes + static_cast<std::size_t>(width * height * 4)) {
        reason = "damaged BGRA data: its length does not match " + std::to_string(width) + " x "
                 + std::to_string(height) + " pixels";
        return false;
    }
    allocatePicture(picture, static_cast<int>(width), static_cast<int>(height));
    const std::uint8_t* in = bytes.data + kBgraHeaderBytes;
    std::uint8_t* out = picture.rgb.data();
    const std::size_t count = static_cast<std::size_t>(width * height);
    for (std::size_t i = 0; i < count; ++i, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
    return true;
}
