/*
 * Turns small RGB pictures held in memory into JPEG, PNG, BGRA, BMP, TGA and DDS bytes, and reads
 * pictures back so that a test can compare them. A picture usually goes through an encode
 * function, then through writeBytes to a path, then through the platform loader or djpeg, and ends
 * in samePixels. Where a format loses precision, a companion function computes the pixels to
 * expect instead of the originals. The encoders share no state; the list of temporary directories
 * is the shared state here, guarded by a mutex and emptied by an exit handler.
 */
#include "tests/support/picture_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>
#include <squish.h>

#include "platform/platform.h"

namespace {

// Low byte first; bits above the sixteenth are dropped, so 0x12345 appends 45 23.
void putLe16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, so 0x12345678 appends 78 56 34 12.
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

// Overwrites four bytes that must already exist: at() throws std::out_of_range where the vector is
// too short, and nothing grows.
void setLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Rows lie top to bottom without padding, three bytes a pixel. At width 13, x 2, y 1 starts at
// byte (13 + 2) * 3 = 45. Coordinates are not checked, and the pointer lasts only as long as the
// picture's vector is left alone.
const std::uint8_t* pixelAt(const RgbPicture& picture, int x, int y)
{
    return &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
}

// The encoders call this first because they index rgb from width and height alone. A 13 x 7
// picture must hold exactly 273 bytes; zero and negative sizes are refused before the product is
// formed.
void checkPicture(const RgbPicture& picture)
{
    if (picture.width <= 0 || picture.height <= 0
        || picture.rgb.size() != static_cast<std::size_t>(picture.width) * picture.height * 3)
        throw std::invalid_argument("picture with inconsistent size");
}

std::string tempBase()
{
    // An empty TMPDIR counts as unset; otherwise the directories would be made directly under the
    // root.
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

std::string makeDir(const std::string& prefix)
{
    std::string pattern = tempBase() + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    // The result has to be taken from buffer, as pattern still holds the X's.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return buffer.data();
}

std::mutex tempDirsMutex;
// Built on first call, not at program start. Callers hold tempDirsMutex while they use the
// returned reference.
std::vector<std::string>& tempDirs()
{
    static std::vector<std::string> dirs;
    return dirs;
}

void removeTempDirs()
{
    std::lock_guard<std::mutex> lock(tempDirsMutex);
    for (const std::string& dir : tempDirs()) {
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving an exit handler would terminate the process. One stubborn directory therefore
        // does not keep the others from being removed.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    tempDirs().clear();
}

// ---- PNG writing: setjmp kept in a function whose frame holds nothing to destroy ----

struct PngJob {
    // The job is filled completely before libpng is entered, so the writing function needs no C++
    // objects of its own.
    int width = 0, height = 0, bitDepth = 8, colourType = PNG_COLOR_TYPE_RGB;
    bool interlace = false;
    // Zero means that no gAMA chunk is written.
    double gamma = 0.0;
    std::vector<png_color> palette;
    // Borrowed pointers, one per row from the top: the buffers belong to encodePng and must
    // outlive runPngWrite.
    std::vector<png_bytep> rows;
};

// libpng hands over its output in pieces of varying length; the io pointer is the vector given to
// png_set_write_fn.
void pngAppend(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered here, but the function must exist: given a null flush callback, libpng falls
// back to its own, which treats the io pointer as a FILE.
void pngFlush(png_structp) {}

// Returns false on any libpng error, and `out` may then hold the beginning of a file. The job and
// the output belong to the caller, so a longjmp out of libpng skips no destructor in this frame.
bool runPngWrite(const PngJob& job, std::vector<std::uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // libpng errors jump back to this line with a non-zero value. Both pointers are set before
    // setjmp and not changed between it and the jump, so they are still valid for the cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngAppend, pngFlush);
    png_set_IHDR(png, info, job.width, job.height, job.bitDepth, job.colourType,
                 job.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Gamma and palette have to be set before png_write_info, which writes the chunks that stand
    // ahead of the image data.
    if (job.gamma > 0)
        png_set_gAMA(png, info, job.gamma);
    if (!job.palette.empty())
        png_set_PLTE(png, info, job.palette.data(), static_cast<int>(job.palette.size()));
    png_write_info(png, info);
    // png_write_image makes the seven Adam7 passes by itself, so the rows are full rows whether or
    // not the picture is interlaced.
    png_write_image(png, const_cast<png_bytepp>(job.rows.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Packs samples of below 8 bits, most significant first, as PNG stores them.
void packSamples(std::vector<std::uint8_t>& row, const std::vector<int>& samples, int bitDepth)
{
    std::size_t bits = 0;
    for (int s : samples) {
        // Every eighth bit opens a new zero byte, so unused low bits at the end of a row stay
        // zero. The depth must divide 8.
        if (bits % 8 == 0)
            row.push_back(0);
        // At depth 2 the samples 1, 2, 3 are shifted by 6, 4 and 2, which gives 0x40 | 0x20 | 0x0C
        // = 0x6C.
        row.back() |= static_cast<std::uint8_t>(s << (8 - bitDepth - bits % 8));
        bits += bitDepth;
    }
}

// For whole-byte depths; smaller ones go through packSamples. A 16-bit sample is stored high byte
// first, so value 100 becomes 100, 127, and a decoder that keeps the high byte gets the 8-bit
// value back.
void putSample(std::vector<std::uint8_t>& row, std::uint8_t value, int bitDepth)
{
    row.push_back(value);
    if (bitDepth == 16)
        row.push_back(pngLowByte(value));
}

} // namespace

// Red rises from left to right, green from top to bottom, blue alternates in 16-pixel squares, and
// noise lies over all three. The result depends on the arguments alone, so a test can build the
// same picture again as its expectation.
RgbPicture makeTestPicture(int width, int height, unsigned seed)
{
    RgbPicture picture{width, height, {}};
    picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    unsigned state = seed * 2654435761u + 12345u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            // Taken from the upper bits because the low bits of such a generator repeat after
            // short periods. The range is -10 to 10.
            int noise = static_cast<int>((state >> 16) % 21) - 10;
            bool block = ((x / 16) + (y / 16)) % 2 == 0;
            // The max keeps a picture one pixel wide or high from dividing by zero. At width 13, x
            // 6 gives 6 * 255 / 12 = 127.
            int r = x * 255 / std::max(1, width - 1);
            int g = y * 255 / std::max(1, height - 1);
            int b = block ? 220 : 30;
            // Inverts green inside a disc, which adds a curved edge to the straight ones. At 64 x
            // 64 the squared radius is 256, so the radius is 16 around (32, 21).
            if ((x - width / 2) * (x - width / 2) + (y - height / 3) * (y - height / 3) < width * height / 16)
                g = 255 - g;
            std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(std::clamp(r + noise, 0, 255));
            // The noise is subtracted here and added to the other two, so the channels do not all
            // move together. Clamping keeps the ends of the gradients from wrapping round.
            p[1] = static_cast<std::uint8_t>(std::clamp(g - noise, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(b + noise, 0, 255));
        }
    }
    return picture;
}

// All pixels share one colour, so the palette writer needs a single entry. A zero width or height
// gives an empty picture, which the encoders refuse.
RgbPicture makeFlatPicture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    RgbPicture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        picture.rgb.insert(picture.rgb.end(), {r, g, b});
    return picture;
}

// ---- JPEG ----

const char* samplingName(JpegSampling sampling)
{
    switch (sampling) {
    case JpegSampling::s444: return "4:4:4";
    case JpegSampling::s422: return "4:2:2";
    case JpegSampling::s420: return "4:2:0";
    case JpegSampling::s440: return "4:4:0";
    }
    return "?";
}

namespace {

// One libjpeg compression: `configure` adjusts the parameters after the defaults,
// `fillRow` writes row y's samples.
template <typename Configure, typename FillRow>
std::vector<std::uint8_t> compressJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                       Configure configure, FillRow fillRow)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard manager ends the process on a fatal error, so there is no failure
    // result to hand back.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates with malloc and enlarges as needed. The
    // pointer and the size are final only after jpeg_finish_compress, and the buffer is the
    // caller's to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on in_color_space, so that is set first. They also overwrite quality,
    // sampling and scan settings, so configure has to run after them and before compression
    // starts.
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * components);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        fillRow(row.data(), static_cast<int>(cinfo.next_scanline));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer is not part of cinfo, so it survives jpeg_destroy_compress and can be copied now.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

} // namespace

std::vector<std::uint8_t> encodeJpeg(const RgbPicture& picture, const JpegOptions& options)
{
    checkPicture(picture);
    auto configure = [&](jpeg_compress_struct& cinfo) {
        // TRUE holds the quantisation values to 255, as baseline JPEG requires.
        jpeg_set_quality(&cinfo, options.quality, TRUE);
        if (!options.grey) {
            int h = 1, v = 1;
            switch (options.sampling) {
            case JpegSampling::s444: break;
            case JpegSampling::s422: h = 2; break;
            case JpegSampling::s420: h = 2; v = 2; break;
            case JpegSampling::s440: v = 2; break;
            }
            // Component 0 is luma and the other two are chroma, since libjpeg turns RGB into YCbCr
            // by default. A luma factor of 2 against 1 halves the chroma: with h = 2 a picture 19
            // wide has chroma rows of 10. All factors are set because the default is not 4:4:4.
            cinfo.comp_info[0].h_samp_factor = h;
            cinfo.comp_info[0].v_samp_factor = v;
            for (int c = 1; c < 3; ++c)
                cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        }
        if (options.progressive)
            jpeg_simple_progression(&cinfo);
    };
    auto fillRow = [&](std::uint8_t* row, int y) {
        if (options.grey) {
            // Grey samples are the red channel alone, not a weighted mix, so a test must expect
            // red in all three channels.
            for (int x = 0; x < picture.width; ++x)
                row[x] = pixelAt(picture, x, y)[0];
        } else {
            // A picture row already has the layout of JCS_RGB, so it is copied whole.
            std::memcpy(row, pixelAt(picture, 0, y), static_cast<std::size_t>(picture.width) * 3);
        }
    };
    return compressJpeg(picture.width, picture.height, options.grey ? 1 : 3,
                        options.grey ? JCS_GRAYSCALE : JCS_RGB, configure, fillRow);
}

void writeJpeg(const std::string& path, const RgbPicture& picture, const JpegOptions& options)
{
    writeBytes(path, encodeJpeg(picture, options));
}

void writeCmykJpeg(const std::string& path, int width, int height)
{
    // The first two inks follow x and y and wrap at 256, the others are constant. The empty
    // configure leaves libjpeg's default quality and colour space for CMYK.
    auto fillRow = [&](std::uint8_t* row, int y) {
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(x);
            row[x * 4 + 1] = static_cast<std::uint8_t>(y);
            row[x * 4 + 2] = 128;
            row[x * 4 + 3] = 40;
        }
    };
    writeBytes(path, compressJpeg(width, height, 4, JCS_CMYK, [](jpeg_compress_struct&) {}, fillRow));
}

// Changes the declared size in place and leaves the scan as it was. JPEG headers carry no
// checksum, so nothing else needs updating.
void patchJpegSize(std::vector<std::uint8_t>& jpeg, int width, int height)
{
    // Skips the SOI marker, which has no length field.
    std::size_t at = 2;
    // The bound keeps the size bytes, up to at + 8, inside the file.
    while (at + 9 < jpeg.size()) {
        if (jpeg[at] != 0xFF)
            throw std::runtime_error("patchJpegSize: lost the marker chain");
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // conditioning).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // After the marker, the length and the precision byte comes the height, then the
            // width, each big-endian. Only 16 bits fit: 65500 is stored as FF DC.
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return;
        }
        // The length counts its own two bytes but not the marker. A segment at 2 with length 16 is
        // followed by the next marker at 20.
        at += 2 + length;
    }
    throw std::runtime_error("patchJpegSize: no SOF marker");
}

// ---- PNG ----

std::uint8_t pngLowByte(std::uint8_t value)
{
    // Value 100 gives 3711, kept as 127. The result never equals the value, because 36 * value +
    // 11 is odd, so a 16-bit sample is never just its high byte repeated.
    return static_cast<std::uint8_t>(value * 37 + 11);
}

std::uint8_t pngAlphaAt(int x, int y)
{
    // Wraps at 256: x 100, y 0 gives 300, kept as 44. A test can call this again for the alpha it
    // should find.
    return static_cast<std::uint8_t>(x * 3 + y * 5);
}

std::vector<std::uint8_t> encodePng(const RgbPicture& picture, const PngOptions& options)
{
    checkPicture(picture);
    PngJob job;
    job.width = picture.width;
    job.height = picture.height;
    job.bitDepth = options.bitDepth;
    job.interlace = options.interlace;
    job.gamma = options.gamma;
    // Maps a packed 0xRRGGBB colour to its palette index, numbered in order of first appearance.
    std::map<std::uint32_t, int> paletteIndex;
    switch (options.colour) {
    case PngColour::rgb: job.colourType = PNG_COLOR_TYPE_RGB; break;
    case PngColour::rgbAlpha: job.colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case PngColour::grey: job.colourType = PNG_COLOR_TYPE_GRAY; break;
    case PngColour::greyAlpha: job.colourType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case PngColour::palette:
        job.colourType = PNG_COLOR_TYPE_PALETTE;
        for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
            const std::uint32_t key = (picture.rgb[i] << 16) | (picture.rgb[i + 1] << 8) | picture.rgb[i + 2];
            // The size is read before the insertion, so a new colour gets the index at which it is
            // then pushed into job.palette. A colour seen before changes neither.
            if (paletteIndex.emplace(key, static_cast<int>(paletteIndex.size())).second)
                job.palette.push_back({picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]});
        }
        // Depth 2 allows 4 colours; the min caps the limit at 256, the most a PNG palette can
        // hold.
        if (job.palette.size() > (1u << std::min(options.bitDepth, 8)))
            throw std::invalid_argument("too many colours for a palette of this depth");
        break;
    }
    // Sized once and never resized, so the row pointers stored in the job stay valid until libpng
    // has read them.
    std::vector<std::vector<std::uint8_t>> rows(picture.height);
    for (int y = 0; y < picture.height; ++y) {
        std::vector<std::uint8_t>& row = rows[y];
        std::vector<int> packed;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = pixelAt(picture, x, y);
            switch (options.colour) {
            case PngColour::rgb:
            case PngColour::rgbAlpha:
                for (int c = 0; c < 3; ++c)
                    putSample(row, p[c], options.bitDepth);
                if (options.colour == PngColour::rgbAlpha)
                    putSample(row, pngAlphaAt(x, y), options.bitDepth);
                break;
            case PngColour::grey:
            case PngColour::greyAlpha:
                if (options.bitDepth < 8) {
                    // Keeps the highest bits: 200 becomes 12 at depth 4 and 1 at depth 1.
                    packed.push_back(p[0] >> (8 - options.bitDepth));
                } else {
                    putSample(row, p[0], options.bitDepth);
                    if (options.colour == PngColour::greyAlpha)
                        putSample(row, pngAlphaAt(x, y), options.bitDepth);
                }
                break;
            case PngColour::palette:
                // The lookup cannot fail, since the first pass entered every colour of the
                // picture.
                packed.push_back(paletteIndex.at((p[0] << 16) | (p[1] << 8) | p[2]));
                break;
            }
        }
        // At depth 8 an index is a whole byte and needs no packing. For the other kinds packed
        // holds just the samples below 8 bits; if it is empty, the row is already complete.
        if (options.colour == PngColour::palette && options.bitDepth == 8)
            row.assign(packed.begin(), packed.end());
        else if (!packed.empty())
            packSamples(row, packed, options.bitDepth);
        // Taken only now, because appending to the row could have moved its storage.
        job.rows.push_back(row.data());
    }
    std::vector<std::uint8_t> out;
    if (!runPngWrite(job, &out))
        throw std::runtime_error("libpng refused to write the picture");
    return out;
}

void writePng(const std::string& path, const RgbPicture& picture, const PngOptions& options)
{
    writeBytes(path, encodePng(picture, options));
}

// ---- BGRA ----

std::vector<std::uint8_t> encodeBgra(const RgbPicture& picture, std::uint8_t alpha)
{
    checkPicture(picture);
    // The header is 12 bytes, the magic and two little-endian sizes, which setBgraSize relies on.
    // Pixels follow from the top row, all with the same alpha.
    std::vector<std::uint8_t> out = {'B', 'G', 'R', 'A'};
    putLe32(out, picture.width);
    putLe32(out, picture.height);
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3)
        out.insert(out.end(), {picture.rgb[i + 2], picture.rgb[i + 1], picture.rgb[i], alpha});
    return out;
}

void writeBgra(const std::string& path, const RgbPicture& picture)
{
    writeBytes(path, encodeBgra(picture));
}

// ---- BMP ----

std::vector<std::uint8_t> encodeBmp(const RgbPicture& picture, int bitsPerPixel)
{
    checkPicture(picture);
    if (bitsPerPixel != 24 && bitsPerPixel != 16)
        throw std::invalid_argument("BMP writer: 16 or 24 bits per pixel");
    // BMP rows are padded to a multiple of 4 bytes: 13 pixels take 39 bytes stored as 40 at 24
    // bits, and 26 stored as 28 at 16 bits.
    const std::size_t rowBytes = (static_cast<std::size_t>(picture.width) * bitsPerPixel / 8 + 3) / 4 * 4;
    // Three 4-byte colour masks follow the 40-byte header at 16 bits, so the pixels start at 66
    // there and at 54 otherwise.
    const std::uint32_t masksSize = bitsPerPixel == 16 ? 12 : 0;
    const std::uint32_t offset = 14 + 40 + masksSize;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(rowBytes * picture.height);
    std::vector<std::uint8_t> out = {'B', 'M'};
    putLe32(out, offset + imageSize);
    putLe32(out, 0);
    putLe32(out, offset);
    putLe32(out, 40);
    putLe32(out, picture.width);
    putLe32(out, picture.height); // positive: bottom row first
    putLe16(out, 1);
    putLe16(out, bitsPerPixel);
    putLe32(out, bitsPerPixel == 16 ? 3 : 0); // BI_BITFIELDS or BI_RGB
    putLe32(out, imageSize);
    putLe32(out, 2835);
    putLe32(out, 2835);
    putLe32(out, 0);
    putLe32(out, 0);
    if (bitsPerPixel == 16) {
        // Red, green and blue masks, 5, 6 and 5 bits wide. They must agree with the shifts in the
        // pixel loop, where (200, 100, 50) becomes 0xCB26.
        putLe32(out, 0xF800);
        putLe32(out, 0x07E0);
        putLe32(out, 0x001F);
    }
    for (int y = picture.height - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = pixelAt(picture, x, y);
            if (bitsPerPixel == 24)
                out.insert(out.end(), {p[2], p[1], p[0]});
            else
                putLe16(out, ((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        }
        // Fills the row with zeros up to its padded length, which the file and image sizes in the
        // header already count.
        out.resize(start + rowBytes, 0);
    }
    return out;
}

void writeBmp(const std::string& path, const RgbPicture& picture, int bitsPerPixel)
{
    writeBytes(path, encodeBmp(picture, bitsPerPixel));
}

RgbPicture expectedBmp565(const RgbPicture& picture)
{
    // SDL widens a field of n bits to v * 255 / (2^n - 1), rounded down.
    RgbPicture out = picture;
    for (std::size_t i = 0; i < out.rgb.size(); i += 3) {
        // Red 200 is stored as 25 and comes back as 25 * 255 / 31 = 205; green 100 is also stored
        // as 25 but comes back as 101, because its field has 6 bits.
        out.rgb[i] = static_cast<std::uint8_t>((out.rgb[i] >> 3) * 255 / 31);
        out.rgb[i + 1] = static_cast<std::uint8_t>((out.rgb[i + 1] >> 2) * 255 / 63);
        out.rgb[i + 2] = static_cast<std::uint8_t>((out.rgb[i + 2] >> 3) * 255 / 31);
    }
    return out;
}

// ---- TGA ----

std::vector<std::uint8_t> encodeTga(const RgbPicture& picture, bool rle)
{
    checkPicture(picture);
    // Type 10 is run-length true colour, type 2 the same without compression.
    const std::uint8_t imageType = rle ? 10 : 2;
    // No ID text, no colour map and origin 0, 0. These twelve bytes put the width at 12 and the
    // height at 14, where setTgaSize patches them.
    std::vector<std::uint8_t> out = {0, 0, imageType, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    putLe16(out, picture.width);
    putLe16(out, picture.height);
    out.push_back(24);
    out.push_back(0x20); // top-left origin
    for (int y = 0; y < picture.height; ++y) {
        // Each row starts afresh, so a run never crosses the end of a row.
        int x = 0;
        while (x < picture.width) {
            if (!rle) {
                const std::uint8_t* p = pixelAt(picture, x, y);
                out.insert(out.end(), {p[2], p[1], p[0]});
                ++x;
                continue;
            }
            // A run packet for repeated pixels, a raw packet of one pixel otherwise.
            const std::uint8_t* p = pixelAt(picture, x, y);
            int run = 1;
            // The packet byte has 7 bits for the length minus one, so a run stops at 128 pixels.
            // Five equal pixels give 0x84 and one colour; a single pixel gives 0 and its colour.
            while (x + run < picture.width && run < 128
                   && std::memcmp(pixelAt(picture, x + run, y), p, 3) == 0)
                ++run;
            out.push_back(static_cast<std::uint8_t>(run > 1 ? 0x80 | (run - 1) : 0));
            out.insert(out.end(), {p[2], p[1], p[0]});
            x += run;
        }
    }
    return out;
}

void writeTga(const std::string& path, const RgbPicture& picture, bool rle)
{
    writeBytes(path, encodeTga(picture, rle));
}

// ---- DDS ----

const char* ddsFormatName(DdsFormat format)
{
    switch (format) {
    case DdsFormat::bgr24: return "BGR 24-bit";
    case DdsFormat::bgra32: return "BGRA 32-bit";
    case DdsFormat::dxt1: return "DXT1";
    case DdsFormat::dxt3: return "DXT3";
    case DdsFormat::dxt5: return "DXT5";
    }
    return "?";
}

namespace {

// For the block formats only: callers handle the two uncompressed formats before they get here, so
// the default case means DXT5.
int squishFlags(DdsFormat format)
{
    switch (format) {
    case DdsFormat::dxt1: return squish::kDxt1;
    case DdsFormat::dxt3: return squish::kDxt3;
    default: return squish::kDxt5;
    }
}

// squish reads four bytes a pixel. Alpha is always 255, so no block needs transparency.
std::vector<std::uint8_t> toRgba(const RgbPicture& picture)
{
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3)
        rgba.insert(rgba.end(), {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2], 255});
    return rgba;
}

std::vector<std::uint8_t> squishBlocks(const RgbPicture& picture, DdsFormat format)
{
    const std::vector<std::uint8_t> rgba = toRgba(picture);
    // Sizes are rounded up to whole 4 x 4 blocks. A 12 x 8 picture has 6 of them: 48 bytes in
    // DXT1, 96 in DXT3 or DXT5.
    const int size = squish::GetStorageRequirements(picture.width, picture.height, squishFlags(format));
    std::vector<std::uint8_t> blocks(size);
    squish::CompressImage(rgba.data(), picture.width, picture.height, blocks.data(), squishFlags(format));
    return blocks;
}

} // namespace

std::vector<std::uint8_t> encodeDds(const RgbPicture& picture, DdsFormat format)
{
    checkPicture(picture);
    const bool compressed = format != DdsFormat::bgr24 && format != DdsFormat::bgra32;
    std::vector<std::uint8_t> payload;
    if (compressed) {
        payload = squishBlocks(picture, format);
    } else {
        for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
            payload.insert(payload.end(), {picture.rgb[i + 2], picture.rgb[i + 1], picture.rgb[i]});
            if (format == DdsFormat::bgra32)
                payload.push_back(255);
        }
    }
    // Four bytes of magic and a 124-byte header. Fields not set below stay zero.
    std::vector<std::uint8_t> out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    setLe32(out, 4, 124);
    // Caps, height, width and pixel format are declared present, plus either the linear size
    // (0x80000) or the row pitch (0x8). This choice decides what the field at 20 means.
    setLe32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (compressed ? 0x80000 : 0x8));
    setLe32(out, 12, picture.height);
    setLe32(out, 16, picture.width);
    // Block formats give the size of the whole payload, the others the bytes of one row: 36 or 48
    // for a width of 12.
    setLe32(out, 20, compressed ? static_cast<std::uint32_t>(payload.size())
                                : picture.width * (format == DdsFormat::bgra32 ? 4 : 3));
    // The pixel format structure starts at 76 and begins with its own size.
    setLe32(out, 76, 32);
    if (compressed) {
        setLe32(out, 80, 0x4); // DDPF_FOURCC
        const char* fourCc = format == DdsFormat::dxt1 ? "DXT1" : format == DdsFormat::dxt3 ? "DXT3" : "DXT5";
        std::memcpy(&out[84], fourCc, 4);
    } else {
        const bool alpha = format == DdsFormat::bgra32;
        setLe32(out, 80, 0x40 | (alpha ? 0x1 : 0)); // DDPF_RGB, DDPF_ALPHAPIXELS
        setLe32(out, 88, alpha ? 32 : 24);
        // The masks apply to a little-endian pixel value, so blue in the lowest bits is the first
        // byte in the file, as the payload was written.
        setLe32(out, 92, 0x00FF0000);
        setLe32(out, 96, 0x0000FF00);
        setLe32(out, 100, 0x000000FF);
        setLe32(out, 104, alpha ? 0xFF000000 : 0);
    }
    setLe32(out, 108, 0x1000); // DDSCAPS_TEXTURE
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

void writeDds(const std::string& path, const RgbPicture& picture, DdsFormat format)
{
    writeBytes(path, encodeDds(picture, format));
}

// Compresses exactly as encodeDds does and unpacks again with squish, so the result carries the
// same block losses as the file. The uncompressed formats keep the colours as they are.
RgbPicture expectedDds(const RgbPicture& picture, DdsFormat format)
{
    if (format == DdsFormat::bgr24 || format == DdsFormat::bgra32)
        return picture;
    const std::vector<std::uint8_t> blocks = squishBlocks(picture, format);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture.width) * picture.height * 4);
    squish::DecompressImage(rgba.data(), picture.width, picture.height, blocks.data(), squishFlags(format));
    RgbPicture out{picture.width, picture.height, {}};
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        out.rgb.insert(out.rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

// ---- Files ----

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // A failed open leaves the stream in a failed state in which write does nothing, so the one
    // check afterwards covers both. The directory must already exist.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators take raw bytes and skip no whitespace. An empty file gives an empty
    // vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string makeTempDir()
{
    std::string dir = makeDir("quillmere-test");
    std::lock_guard<std::mutex> lock(tempDirsMutex);
    // tempDirs() has built its list by the time the handler is registered. Exit work runs in
    // reverse order, so the handler still finds the list alive. Testing for an empty list
    // registers it with the first directory only.
    if (tempDirs().empty())
        std::atexit(removeTempDirs);
    tempDirs().push_back(dir);
    return dir;
}

// ---- References ----

RgbPicture parsePnm(const std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 0;
    // Returns the next header word, skipping whitespace and # comments before it. It stops on the
    // whitespace after the word without consuming it, which matters for the step to the samples.
    // At the end of the data it returns an empty string, on which std::stoi throws.
    auto token = [&]() {
        std::string word;
        while (at < bytes.size()) {
            const char c = static_cast<char>(bytes[at]);
            if (c == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                if (!word.empty())
                    break;
                ++at;
            } else {
                word += c;
                ++at;
            }
        }
        return word;
    };
    const std::string magic = token();
    if (magic != "P5" && magic != "P6")
        throw std::runtime_error("not a binary PPM/PGM: " + magic);
    RgbPicture picture;
    picture.width = std::stoi(token());
    picture.height = std::stoi(token());
    if (std::stoi(token()) != 255)
        throw std::runtime_error("PNM maxval other than 255");
    ++at; // the single whitespace before the samples
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    const std::size_t channels = magic == "P6" ? 3 : 1;
    // Too few samples are an error; extra bytes at the end are ignored.
    if (bytes.size() < at + pixels * channels)
        throw std::runtime_error("PNM data cut short");
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &bytes[at + i * channels];
        // A PGM's grey value is repeated in all three channels, so grey and colour files compare
        // alike.
        if (channels == 3)
            picture.rgb.insert(picture.rgb.end(), {p[0], p[1], p[2]});
        else
            picture.rgb.insert(picture.rgb.end(), {p[0], p[0], p[0]});
    }
    return picture;
}

RgbPicture decodeWithDjpeg(const std::string& jpegPath, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {"djpeg", "-pnm"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(jpegPath);
    // The pointers refer into args, which must not change from here on. The list is built before
    // the fork, so the child has only to redirect its output and exec.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, STDERR_FILENO);
        // Standard output now holds its own copy of the write end, so both original descriptors
        // can go.
        close(pipeFds[0]);
        close(pipeFds[1]);
        execvp("djpeg", argv.data());
        // Reached only if exec failed. _exit skips the exit handlers inherited from the parent;
        // with exit, removeTempDirs would delete directories the parent still uses. The status 127
        // makes the parent throw.
        _exit(127);
    }
    // While the parent held its own write end open, read would never report the end of the data.
    close(pipeFds[1]);
    std::vector<std::uint8_t> output;
    std::uint8_t buffer[65536];
    for (;;) {
        // The pipe is drained before waitpid, because djpeg would block on a full pipe while the
        // parent waited for it to end. A read interrupted by a signal is tried again.
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            output.insert(output.end(), buffer, buffer + n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // 2 is djpeg's exit status after warnings (such as data cut short).
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2))
        throw std::runtime_error("djpeg failed on " + jpegPath);
    return parsePnm(output);
}

void writePpm(const std::string& path, const RgbPicture& picture)
{
    // Uses the layout that parsePnm reads, with one newline between the maximum value and the
    // samples.
    const std::string header =
        "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), picture.rgb.begin(), picture.rgb.end());
    writeBytes(path, bytes);
}

// On failure the returned picture has no pixels and the loader's message goes to `error`; on
// success `error` is cleared. A null `error` is allowed.
RgbPicture loadWithPlatform(const std::string& path, std::string* error)
{
    const int handle = LoadPixelImage(path.c_str());
    if (handle == -1) {
        if (error)
            *error = GetPixelImageLoadError();
        return {};
    }
    RgbPicture picture;
    GetPixelImageSize(handle, &picture.width, &picture.height);
    picture.rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Alpha is read but not kept, so comparisons cover colour only.
            int r = -1, g = -1, b = -1, a = -1;
            ReadImagePixel(handle, x, y, &r, &g, &b, &a);
            picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                   static_cast<std::uint8_t>(b)});
        }
    }
    DeletePixelImage(handle);
    if (error)
        error->clear();
    return picture;
}

::testing::AssertionResult samePixels(const RgbPicture& expected, const RgbPicture& actual)
{
    std::string difference;
    if (expected.width != actual.width || expected.height != actual.height) {
        auto size = [](const RgbPicture& p) {
            return std::to_string(p.width) + " x " + std::to_string(p.height);
        };
        difference = "size " + size(actual) + ", expected " + size(expected);
    } else if (expected.rgb != actual.rgb) {
        std::size_t i = 0;
        // The loop needs no bound because the vectors are known to differ, provided both hold
        // width * height * 3 bytes.
        while (expected.rgb[i] == actual.rgb[i])
            ++i;
        // At width 13, byte 46 belongs to pixel 15, which is x 2, y 1.
        const std::size_t pixel = i / 3;
        const int x = static_cast<int>(pixel % expected.width), y = static_cast<int>(pixel / expected.width);
        auto colour = [&](const RgbPicture& p) {
            return "(" + std::to_string(p.rgb[pixel * 3]) + ", " + std::to_string(p.rgb[pixel * 3 + 1]) + ", "
                   + std::to_string(p.rgb[pixel * 3 + 2]) + ")";
        };
        difference = "first difference at x " + std::to_string(x) + ", y " + std::to_string(y) + ": "
                     + colour(actual) + ", expected " + colour(expected);
    } else {
        return ::testing::AssertionSuccess();
    }
    // Evidence stays after the run: these directories are not removed at exit.
    const std::string dir = makeDir("quillmere-evidence");
    // A picture that failed to load has no pixels, and no file is written for it.
    if (!expected.rgb.empty())
        writePpm(dir + "/expected.ppm", expected);
    if (!actual.rgb.empty())
        writePpm(dir + "/actual.ppm", actual);
    return ::testing::AssertionFailure() << difference << " (pictures in " << dir << ")";
}
