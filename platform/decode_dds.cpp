// DDS: the 128-byte header parsed here, strictly; the top-level picture of a plain
// 2-D texture, uncompressed 24- or 32-bit with byte-aligned channels, or DXT1,
// DXT3 or DXT5 blocks decoded by libsquish.
#include "platform/decoders.h"

#include <cstring>

#include <squish.h>

namespace {

// The four magic bytes plus the 124-byte header, so the offsets used below count from the start of
// the file and the pixels begin at byte 128.
constexpr std::size_t kDdsHeaderBytes = 128;
constexpr std::uint32_t kHeaderSize = 124, kPixelFormatSize = 32;
constexpr std::uint32_t kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8;
constexpr std::uint32_t kFlagPixelFormat = 0x1000;
constexpr std::uint32_t kPixelFourCc = 0x4, kPixelRgb = 0x40;
constexpr std::uint32_t kCaps2CubeMap = 0x200, kCaps2Volume = 0x200000;

const char* const kUnsupported = "a DDS format this program does not read";

// The byte within a pixel that an 8-bit mask selects, or -1 for any other mask.
int maskByte(std::uint32_t mask, int bytesPerPixel)
{
    // Pixels are stored little-endian, so the mask's byte position is also the offset in memory:
    // 0x00FF0000 gives 2. A zero mask matches nothing, and 0xFF000000 gives -1 in a 3-byte pixel
    // because the loop stops at byte 2.
    for (int i = 0; i < bytesPerPixel; ++i)
        if (mask == 0xFFu << (8 * i))
            return i;
    return -1;
}

// Expects loadDds to have set the picture's sides and checked that the header is complete; the
// latter keeps the subtraction of kDdsHeaderBytes from wrapping.
bool loadUncompressed(ByteSpan bytes, std::uint32_t flags, DecodedPicture& picture, std::string& reason)
{
    const std::uint8_t* h = bytes.data;
    const std::uint32_t bits = readLe32(h + 88);
    if (bits != 24 && bits != 32) {
        reason = kUnsupported;
        return false;
    }
    const int bytesPerPixel = static_cast<int>(bits / 8);
    const int r = maskByte(readLe32(h + 92), bytesPerPixel);
    const int g = maskByte(readLe32(h + 96), bytesPerPixel);
    const int b = maskByte(readLe32(h + 100), bytesPerPixel);
    if (r < 0 || g < 0 || b < 0) {
        reason = kUnsupported;
        return false;
    }
    // Rows are packed unless the header gives a longer pitch.
    const std::size_t packed = static_cast<std::size_t>(picture.width) * bytesPerPixel;
    std::size_t pitch = packed;
    // A pitch of zero or below the packed length is ignored, so rows cannot overlap.
    if ((flags & kFlagPitch) && readLe32(h + 20) > packed)
        pitch = readLe32(h + 20);
    // The last row needs no padding after it: 3 rows of 5 pixels at 24 bits with a pitch of 16
    // need 16 * 2 + 15 = 47 bytes. Bytes beyond that, such as smaller mipmap levels, are accepted
    // and left unread.
    const std::size_t needed = pitch * (picture.height - 1) + packed;
    if (bytes.size - kDdsHeaderBytes < needed) {
        reason = "damaged DDS data: cut short";
        return false;
    }
    allocatePicture(picture, picture.width, picture.height);
    std::uint8_t* out = picture.rgb.data();
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* p = bytes.data + kDdsHeaderBytes + pitch * y;
        for (int x = 0; x < picture.width; ++x, p += bytesPerPixel, out += 3) {
            out[0] = p[r];
            out[1] = p[g];
            out[2] = p[b];
        }
    }
    return true;
}

bool loadBlocks(ByteSpan bytes, int squishFlags, DecodedPicture& picture, std::string& reason)
{
    const int width = picture.width, height = picture.height;
    // Blocks cover 4 x 4 pixels and partial ones count whole: a 5 x 5 DXT1 picture takes 2 x 2
    // blocks of 8 bytes, 32 in all.
    const std::size_t needed =
        static_cast<std::size_t>(squish::GetStorageRequirements(width, height, squishFlags));
    if (bytes.size - kDdsHeaderBytes < needed) {
        reason = "damaged DDS data: cut short";
        return false;
    }
    // libsquish writes R, G, B, A for each pixel, so it needs a buffer of its own; the copy below
    // drops the alpha byte.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    squish::DecompressImage(rgba.data(), width, height, bytes.data + kDdsHeaderBytes, squishFlags);
    allocatePicture(picture, width, height);
    for (std::size_t i = 0, count = static_cast<std::size_t>(width) * height; i < count; ++i)
        std::memcpy(&picture.rgb[i * 3], &rgba[i * 4], 3);
    return true;
}

} // namespace

bool isDds(ByteSpan bytes)
{
    return bytes.size >= 4 && std::memcmp(bytes.data, "DDS ", 4) == 0;
}

bool loadDds(ByteSpan bytes, DecodedPicture& picture, std::string& reason)
{
    const std::uint8_t* h = bytes.data;
    // The length is tested first, so the fields are read only once all 128 bytes are known to
    // exist.
    if (bytes.size < kDdsHeaderBytes || readLe32(h + 4) != kHeaderSize
        || readLe32(h + 76) != kPixelFormatSize) {
        reason = "damaged DDS data";
        return false;
    }
    const std::uint32_t flags = readLe32(h + 8);
    // DDSD_CAPS is not required: many writers leave it out and nothing depends on it.
    const std::uint32_t required = kFlagHeight | kFlagWidth | kFlagPixelFormat;
    if ((flags & required) != required) {
        reason = "damaged DDS data";
        return false;
    }
    // The header stores the height before the width. In long long a field of 0xFFFFFFFF reaches
    // the size check as 4294967295, not as -1.
    const long long height = readLe32(h + 12), width = readLe32(h + 16);
    if (!pictureSizeAllowed(width, height, reason))
        return false;
    if (readLe32(h + 112) & (kCaps2CubeMap | kCaps2Volume)) {
        reason = kUnsupported;
        return false;
    }
    // Only the size is known here; the loads allocate after their own length checks.
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    const std::uint32_t pixelFlags = readLe32(h + 80);
    bool ok = false;
    // The four-character code wins when both flags are set; the channel masks are then not read.
    if (pixelFlags & kPixelFourCc) {
        const std::uint8_t* fourCc = h + 84;
        if (std::memcmp(fourCc, "DXT1", 4) == 0)
            ok = loadBlocks(bytes, squish::kDxt1, picture, reason);
        else if (std::memcmp(fourCc, "DXT3", 4) == 0)
            ok = loadBlocks(bytes, squish::kDxt3, picture, reason);
        else if (std::memcmp(fourCc, "DXT5", 4) == 0)
            ok = loadBlocks(bytes, squish::kDxt5, picture, reason);
        else
            reason = kUnsupported;
    } else if (pixelFlags & kPixelRgb) {
        ok = loadUncompressed(bytes, flags, picture, reason);
    } else {
        reason = kUnsupported;
    }
    return ok;
}
