#include "tests/support/hostile_files.h"

#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace {

void putBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void putLittleEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int length)
{
    for (int i = 0; i < length; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

const Bytes pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

Bytes pngHeaderChunk(std::uint32_t width, std::uint32_t height)
{
    Bytes data(13, 0);
    putBigEndian32(data, 0, width);
    putBigEndian32(data, 4, height);
    data[8] = 8; // bit depth
    data[9] = 0; // grey
    return pngChunk("IHDR", data);
}

Bytes zeroRows(int width, int height)
{
    Bytes rows(static_cast<std::size_t>(width + 1) * height, 0);
    uLongf size = compressBound(rows.size());
    Bytes packed(size);
    if (compress(packed.data(), &size, rows.data(), rows.size()) != Z_OK)
        throw std::runtime_error("compress failed");
    packed.resize(size);
    return packed;
}

} // namespace

void setPngSize(Bytes& png, std::uint32_t width, std::uint32_t height)
{
    // Signature, then IHDR: length at 8, type at 12, width at 16, height at 20, CRC at 29.
    if (png.size() < 33 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        throw std::invalid_argument("not a PNG starting with IHDR");
    putBigEndian32(png, 16, width);
    putBigEndian32(png, 20, height);
    putBigEndian32(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
}

void setBmpSize(Bytes& bmp, std::int32_t width, std::int32_t height)
{
    putLittleEndian(bmp, 18, static_cast<std::uint32_t>(width), 4);
    putLittleEndian(bmp, 22, static_cast<std::uint32_t>(height), 4);
}

void setBgraSize(Bytes& bgra, std::uint32_t width, std::uint32_t height)
{
    putLittleEndian(bgra, 4, width, 4);
    putLittleEndian(bgra, 8, height, 4);
}

void setTgaSize(Bytes& tga, std::uint16_t width, std::uint16_t height)
{
    putLittleEndian(tga, 12, width, 2);
    putLittleEndian(tga, 14, height, 2);
}

void setDdsSize(Bytes& dds, std::uint32_t width, std::uint32_t height)
{
    // "DDS ", then the header: size at 4, flags at 8, height at 12, width at 16.
    putLittleEndian(dds, 12, height, 4);
    putLittleEndian(dds, 16, width, 4);
}

Bytes deflateZeros(std::size_t count)
{
    // Deflating gigabytes takes seconds; instead one MiB of zeros is deflated once into
    // a byte-aligned, non-final block, which stands for another MiB wherever it is
    // repeated (it starts with a literal and then copies from one byte back).
    constexpr std::size_t piece = 1 << 20;
    auto rawBlock = [](std::size_t zeros, int flush) {
        z_stream stream{};
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
        Bytes input(zeros, 0), block(deflateBound(&stream, zeros) + 16);
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = block.data();
        stream.avail_out = static_cast<uInt>(block.size());
        deflate(&stream, flush);
        block.resize(block.size() - stream.avail_out);
        deflateEnd(&stream);
        return block;
    };
    Bytes packed = {0x78, 0xda}; // zlib header: deflate, 32 KiB window, best compression
    const Bytes whole = rawBlock(piece, Z_SYNC_FLUSH);
    for (std::size_t i = 0; i < count / piece; ++i)
        append(packed, whole);
    append(packed, rawBlock(count % piece, Z_FINISH)); // the rest, and the final block
    // Adler-32 of `count` zeros: the sum of bytes stays 1, the sum of sums grows by 1 a byte.
    const std::uint32_t adler = static_cast<std::uint32_t>(count % 65521) << 16 | 1;
    packed.resize(packed.size() + 4);
    putBigEndian32(packed, packed.size() - 4, adler);
    return packed;
}

Bytes pngChunk(const char* type, const Bytes& data)
{
    Bytes chunk(8, 0);
    putBigEndian32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    append(chunk, data);
    uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
    chunk.resize(chunk.size() + 4);
    putBigEndian32(chunk, chunk.size() - 4, static_cast<std::uint32_t>(crc));
    return chunk;
}

Bytes pngFromParts(std::uint32_t width, std::uint32_t height, const Bytes& idat, const Bytes& extra)
{
    Bytes png = pngSignature;
    append(png, pngHeaderChunk(width, height));
    append(png, extra);
    append(png, pngChunk("IDAT", idat));
    append(png, pngChunk("IEND", {}));
    return png;
}

Bytes pngIdatBomb(std::size_t inflated)
{
    return pngFromParts(256, 256, deflateZeros(inflated));
}

Bytes pngTextBomb(std::size_t inflated)
{
    // zTXt: keyword, its terminating 0, compression method 0, the compressed text.
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    append(text, deflateZeros(inflated));
    return pngFromParts(16, 16, zeroRows(16, 16), pngChunk("zTXt", text));
}

Bytes pngProfileBomb(std::size_t inflated)
{
    // iCCP: profile name, its terminating 0, compression method 0, the compressed profile.
    Bytes profile = {'i', 'c', 'c', 0, 0};
    append(profile, deflateZeros(inflated));
    return pngFromParts(16, 16, zeroRows(16, 16), pngChunk("iCCP", profile));
}

Bytes truncated(const Bytes& bytes, std::size_t size)
{
    return Bytes(bytes.begin(), bytes.begin() + (size < bytes.size() ? size : bytes.size()));
}
