#pragma once
#include <cstddef>

// Executable resources, found by their number, as the platform layer looks them up.
// Returns the bytes of icon group `id` (one 32 x 32 icon image) and its size, or
// nullptr when the executable carries no such icon.
const unsigned char* FindIconResource(int id, std::size_t* size);
