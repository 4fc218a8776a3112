#pragma once
// Reading a picture file whole, safely: whatever the name points at, this never
// blocks, never reads more than the limit and says why it refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t kMaxPictureFileBytes = 64u * 1024 * 1024;

// Reads the regular file `fileName` into `bytes`; false with a reason for a person
// ("cannot open: ...", "not a regular file", "larger than 64 MiB", "empty file", ...).
bool readPictureFile(const char* fileName, std::vector<std::uint8_t>& bytes, std::string& reason);
