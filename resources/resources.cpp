#include "resources/resources.h"

// Placeholder until the icon is embedded by the build.
const unsigned char* FindIconResource(int, std::size_t* size)
{
    if (size) *size = 0;
    return nullptr;
}
