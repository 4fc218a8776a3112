#pragma once
// Real picture files for the tests: writers for every format the loader reads,
// an independent JPEG reference (djpeg), and pixel comparisons that leave evidence.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// 3 bytes a pixel (R, G, B), top row first.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// A picture with smooth gradients, sharp edges and some noise, so that every
// chroma sampling and upsampling path leaves its mark on the decoded pixels.
RgbPicture makeTestPicture(int width, int height, unsigned seed = 1);
// Every pixel the same colour.
RgbPicture makeFlatPicture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// ---- JPEG (libjpeg compression) ----
enum class JpegSampling { s444, s422, s420, s440 };
struct JpegOptions {
    int quality = 90;
    JpegSampling sampling = JpegSampling::s420;
    bool progressive = false;
    bool grey = false; // one component: the red channel of the picture
};
const char* samplingName(JpegSampling sampling);
std::vector<std::uint8_t> encodeJpeg(const RgbPicture&, const JpegOptions& = {});
void writeJpeg(const std::string& path, const RgbPicture&, const JpegOptions& = {});
// A four-component (CMYK) JPEG of the given size.
void writeCmykJpeg(const std::string& path, int width, int height);
// Rewrites the width and height of the first SOF marker in place (for size bombs).
void patchJpegSize(std::vector<std::uint8_t>& jpeg, int width, int height);

// ---- PNG (libpng) ----
enum class PngColour { rgb, rgbAlpha, grey, greyAlpha, palette };
struct PngOptions {
    // 1, 2, 4, 8 or 16 as the colour type allows. Grey below 8 bits keeps the top
    // bits of the red channel; palette depths below 8 need few enough colours.
    int bitDepth = 8;
    PngColour colour = PngColour::rgb;
    bool interlace = false; // Adam7
    double gamma = 0.0;     // written as a gAMA chunk when above 0
};
// 16-bit samples: the high byte is the picture's value, the low byte pngLowByte(value).
std::uint8_t pngLowByte(std::uint8_t value);
// Alpha written for the pixel at (x, y) when the colour type has alpha.
std::uint8_t pngAlphaAt(int x, int y);
std::vector<std::uint8_t> encodePng(const RgbPicture&, const PngOptions& = {});
void writePng(const std::string& path, const RgbPicture&, const PngOptions& = {});

// ---- The program's raw format: "BGRA", width, height (LE uint32), rows of B, G, R, A ----
std::vector<std::uint8_t> encodeBgra(const RgbPicture&, std::uint8_t alpha = 255);
void writeBgra(const std::string& path, const RgbPicture&);

// ---- BMP (bottom-up, uncompressed) ----
// 24: B, G, R bytes. 16: 5-6-5 bit fields (BI_BITFIELDS), the picture's top bits kept.
std::vector<std::uint8_t> encodeBmp(const RgbPicture&, int bitsPerPixel = 24);
void writeBmp(const std::string& path, const RgbPicture&, int bitsPerPixel = 24);
// What a 5-6-5 pixel holding `rgb` (top bits kept) reads back as through SDL_GetRGB:
// each field scaled to v * 255 / (2^bits - 1), rounded down.
RgbPicture expectedBmp565(const RgbPicture&);

// ---- TGA (uncompressed true colour, 24-bit, top-left origin; or RLE) ----
std::vector<std::uint8_t> encodeTga(const RgbPicture&, bool rle = false);
void writeTga(const std::string& path, const RgbPicture&, bool rle = false);

// ---- DDS ----
enum class DdsFormat { bgr24, bgra32, dxt1, dxt3, dxt5 };
const char* ddsFormatName(DdsFormat format);
// DXT formats are compressed with libsquish.
std::vector<std::uint8_t> encodeDds(const RgbPicture&, DdsFormat format);
void writeDds(const std::string& path, const RgbPicture&, DdsFormat format);
// The pixels a reader must give for encodeDds's output: for DXT, the libsquish
// compression of the picture decompressed again by libsquish.
RgbPicture expectedDds(const RgbPicture&, DdsFormat format);

// ---- Files ----
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::string& path);
// A fresh directory under $TMPDIR (or /tmp); removed with everything in it at exit.
std::string makeTempDir();

// ---- Independent references ----
// Runs `djpeg -pnm [options] file` (libjpeg-turbo-progs) and parses its PPM or PGM;
// a grey picture comes back with R = G = B. Fails the test on any error.
RgbPicture decodeWithDjpeg(const std::string& jpegPath, const std::vector<std::string>& options = {});
// Parses binary PPM (P6) or PGM (P5) with maxval 255; throws on anything else.
RgbPicture parsePnm(const std::vector<std::uint8_t>& bytes);
void writePpm(const std::string& path, const RgbPicture&);

// Loads `path` through LoadPixelImage and reads every pixel back with ReadImagePixel,
// then deletes the image. On a failed load: an empty picture, and the reason in `error`.
RgbPicture loadWithPlatform(const std::string& path, std::string* error = nullptr);

// Names each case of a parameterised test after its row's `label`.
struct RowLabel {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return info.param.label;
    }
};

// Exact comparison: on a difference names the first x, y and both colours, and writes
// both pictures as PPM files (their paths are in the message).
::testing::AssertionResult samePixels(const RgbPicture& expected, const RgbPicture& actual);
