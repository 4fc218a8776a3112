#include "resources/resources.h"

// The icon image, generated at build time by make_icon.
extern const unsigned char windowIconImage[];
extern const std::size_t windowIconImageSize;

namespace {

constexpr int windowIconGroup = 101;

} // namespace

const unsigned char* FindIconResource(int id, std::size_t* size)
{
    const bool found = id == windowIconGroup;
    if (size) *size = found ? windowIconImageSize : 0;
    return found ? windowIconImage : nullptr;
}
