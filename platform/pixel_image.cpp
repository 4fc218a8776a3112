// Pixel images: decoded pictures reached by integer handles. A handle is never
// given out twice, so a stale one stays dead rather than reaching a newer image.
#include "platform/platform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/decoders.h"
#include "platform/picture_file.h"

namespace {

// Handle h is slot h - 1, so that every handle given out is positive. Kept at
// namespace scope rather than behind an accessor: ReadImagePixel runs for every
// pixel and should cost no more than its checks and the lookup.
std::vector<std::unique_ptr<DecodedPicture>> slots;
std::string lastLoadError;

const DecodedPicture* liveImage(int handle)
{
    if (handle <= 0 || static_cast<std::size_t>(handle) > slots.size())
        return nullptr;
    return slots[handle - 1].get();
}

int refuseLoad(std::string reason)
{
    lastLoadError = std::move(reason);
    return -1;
}

} // namespace

int LoadPixelImage(const char* fileName)
{
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!readPictureFile(fileName, bytes, reason))
        return refuseLoad(reason);
    auto picture = std::make_unique<DecodedPicture>();
    if (!decodePicture(ByteSpan{bytes.data(), bytes.size()}, *picture, reason))
        return refuseLoad(reason);
    if (slots.size() >= static_cast<std::size_t>(INT32_MAX))
        return refuseLoad("too many pixel images");
    slots.push_back(std::move(picture));
    return static_cast<int>(slots.size());
}

int GetPixelImageSize(int handle, int* width, int* height)
{
    const DecodedPicture* image = liveImage(handle);
    if (!image)
        return -1;
    if (width)
        *width = image->width;
    if (height)
        *height = image->height;
    return 0;
}

int ReadImagePixel(int handle, int x, int y, int* r, int* g, int* b, int* a)
{
    const DecodedPicture* image = liveImage(handle);
    if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return -1;
    const std::uint8_t* pixel = &image->rgb[(static_cast<std::size_t>(y) * image->width + x) * 3];
    if (r)
        *r = pixel[0];
    if (g)
        *g = pixel[1];
    if (b)
        *b = pixel[2];
    // No decoder keeps alpha: every pixel reads as opaque.
    if (a)
        *a = 255;
    return 0;
}

int DeletePixelImage(int handle)
{
    if (!liveImage(handle))
        return -1;
    slots[handle - 1].reset();
    return 0;
}

const char* GetPixelImageLoadError()
{
    return lastLoadError.c_str();
}
