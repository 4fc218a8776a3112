#pragma once
// Hostile picture files for the tests and the fuzzer's seeds: declared sizes no
// writer would make, streams that inflate far beyond their file, files cut short.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Rewrites the width and height a file of the given format declares, in place, keeping
// it otherwise as the writer made it (PNG: the IHDR's CRC is made right again).
void setPngSize(Bytes& png, std::uint32_t width, std::uint32_t height);
void setBmpSize(Bytes& bmp, std::int32_t width, std::int32_t height);
void setBgraSize(Bytes& bgra, std::uint32_t width, std::uint32_t height);
void setTgaSize(Bytes& tga, std::uint16_t width, std::uint16_t height);
void setDdsSize(Bytes& dds, std::uint32_t width, std::uint32_t height);

// A zlib stream of `count` zero bytes, made in a few milliseconds whatever the count
// (deflate's best ratio is about 1000 : 1: 1 GiB takes about 1 MB).
Bytes deflateZeros(std::size_t count);

// One PNG chunk: length, type, data, CRC.
Bytes pngChunk(const char* type, const Bytes& data);

// A PNG of 8-bit grey pixels whose IDAT is `idat` as given (a zlib stream); `extra`
// chunks stand between IHDR and IDAT.
Bytes pngFromParts(std::uint32_t width, std::uint32_t height, const Bytes& idat,
                   const Bytes& extra = {});

// A 256 x 256 grey PNG whose image data inflate to `inflated` bytes, far past the
// 256 x 257 that its rows need.
Bytes pngIdatBomb(std::size_t inflated);

// A valid 16 x 16 grey PNG carrying a compressed text (zTXt) chunk, or a compressed
// colour profile (iCCP), that inflates to `inflated` bytes.
Bytes pngTextBomb(std::size_t inflated);
Bytes pngProfileBomb(std::size_t inflated);

// The first `size` bytes (all of them if there are fewer).
Bytes truncated(const Bytes& bytes, std::size_t size);
