// PNG through libpng's classic interface, reduced to 8-bit R, G, B with no gamma.
// libpng's errors leave by longjmp; each setjmp sits in a small function of its
// own and no frame the jump crosses holds an object with a destructor.
#include "platform/decoders.h"

#include <csetjmp>
#include <cstring>

#include <png.h>
#include <zlib.h>

namespace {

// Ancillary chunks are skipped unread, so a text or profile chunk cannot make
// libpng allocate much; these limits stand behind that.
constexpr png_alloc_size_t kMaxPngChunkBytes = 4u * 1024 * 1024;
constexpr png_uint_32 kMaxPngCachedChunks = 128;

struct PngSource {
    ByteSpan bytes;
    std::size_t at = 0;
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->bytes.size - source->at)
        png_error(png, "data cut short");
    std::memcpy(out, source->bytes.data + source->at, length);
    source->at += length;
}

void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// The bytes of filtered rows (a filter byte and the packed samples of each row, pass
// by pass when interlaced) that the image data of this header inflate to.
std::size_t pngFilteredBytes(png_uint_32 width, png_uint_32 height, int bitDepth, int colourType, int interlace)
{
    const int samples = colourType == PNG_COLOR_TYPE_RGB ? 3
                        : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                        : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                        : 1;
    const std::size_t bitsPerPixel = static_cast<std::size_t>(bitDepth) * samples;
    auto rows = [&](std::size_t w, std::size_t h) { return w == 0 || h == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8); };
    if (interlace != PNG_INTERLACE_ADAM7)
        return rows(width, height);
    // Adam7: first column and row, and the steps between them, of each of the 7 passes.
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::size_t total = 0;
    for (const auto& pass : passes) {
        const std::size_t w = width > static_cast<png_uint_32>(pass[0]) ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const std::size_t h = height > static_cast<png_uint_32>(pass[1]) ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        total += rows(w, h);
    }
    return total;
}

// After the last row libpng inflates whatever the image data hold beyond it, to the
// end, to warn that there is too much: a stream of zeros past the rows costs a second
// per 300 MB (measured: 3.4 s for a 1 MB file; minutes for one of the 64 MiB allowed).
// So the IDAT chunks are inflated here first, into nothing, and the file is refused
// once they give more than its rows hold; what they give is bounded by the picture.
bool pngDataFitsRows(ByteSpan bytes, std::size_t rowBytes)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    std::uint8_t sink[1 << 15];
    std::size_t inflated = 0;
    int status = Z_OK;
    // Chunks after the signature: length, type, data, CRC. A damaged chunk ends the
    // walk; libpng then says what is wrong.
    std::size_t at = 8;
    while (status == Z_OK && inflated <= rowBytes && bytes.size - at >= 12) {
        const std::size_t length = readBe32(bytes.data + at);
        if (length > bytes.size - at - 12)
            break;
        if (std::memcmp(bytes.data + at + 4, "IDAT", 4) == 0) {
            // zlib's input is not const in its interface; it does not write to it.
            stream.next_in = const_cast<Bytef*>(bytes.data + at + 8);
            stream.avail_in = static_cast<uInt>(length);
            while (status == Z_OK && stream.avail_in > 0 && inflated <= rowBytes) {
                stream.next_out = sink;
                stream.avail_out = sizeof sink;
                status = inflate(&stream, Z_NO_FLUSH);
                inflated += sizeof sink - stream.avail_out;
                if (status == Z_BUF_ERROR) {
                    status = Z_OK; // no progress possible until the next chunk
                    break;
                }
            }
        }
        at += 12 + length;
    }
    inflateEnd(&stream);
    return inflated <= rowBytes;
}

struct PngLayout {
    png_uint_32 width = 0, height = 0;
    int channels = 0;
    png_size_t rowBytes = 0;
    std::size_t filteredBytes = 0; // what the image data inflate to
};

// Even the settings are made under the setjmp: libpng may report a fault in any call.
bool pngReadInfo(png_structp png, png_infop info, PngSource* source, PngLayout* layout)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, pngRead);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(png, kMaxPngCachedChunks);
    // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND is skipped: gamma, profiles
    // and text play no part in the pixels.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    layout->filteredBytes = pngFilteredBytes(png_get_image_width(png, info), png_get_image_height(png, info),
                                             png_get_bit_depth(png, info), png_get_color_type(png, info),
                                             png_get_interlace_type(png, info));
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout->width = png_get_image_width(png, info);
    layout->height = png_get_image_height(png, info);
    layout->channels = png_get_channels(png, info);
    layout->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool pngReadImage(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

} // namespace

bool isPng(ByteSpan bytes)
{
    return bytes.size >= 8 && png_sig_cmp(bytes.data, 0, 8) == 0;
}

bool loadPng(ByteSpan bytes, DecodedPicture& picture, std::string& reason)
{
    // The size in the IHDR chunk, which must come first, is judged before libpng runs.
    if (bytes.size >= 24 && std::memcmp(bytes.data + 12, "IHDR", 4) == 0
        && !pictureSizeAllowed(readBe32(bytes.data + 16), readBe32(bytes.data + 20), reason))
        return false;
    reason = "damaged PNG data";

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{bytes, 0};
    PngLayout layout;
    bool ok = pngReadInfo(png, info, &source, &layout)
              && pictureSizeAllowed(layout.width, layout.height, reason)
              && pngDataFitsRows(bytes, layout.filteredBytes)
              && (layout.channels == 3 || layout.channels == 4)
              && layout.rowBytes == layout.width * static_cast<png_size_t>(layout.channels);
    if (ok) {
        // Without alpha the rows go straight into the picture; with it, into a
        // buffer of their own, and R, G, B are kept.
        allocatePicture(picture, static_cast<int>(layout.width), static_cast<int>(layout.height));
        std::vector<std::uint8_t> withAlpha(layout.channels == 4 ? layout.rowBytes * layout.height : 0);
        std::uint8_t* pixels = layout.channels == 4 ? withAlpha.data() : picture.rgb.data();
        std::vector<png_bytep> rows(layout.height);
        for (png_uint_32 y = 0; y < layout.height; ++y)
            rows[y] = pixels + y * layout.rowBytes;
        ok = pngReadImage(png, info, rows.data());
        if (ok && layout.channels == 4) {
            const std::size_t count = static_cast<std::size_t>(layout.width) * layout.height;
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(&picture.rgb[i * 3], &withAlpha[i * 4], 3);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (ok)
        reason.clear();
    return ok;
}
