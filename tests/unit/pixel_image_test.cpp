// Pixel images of every format but JPEG, checked against the values the files were
// built from, and the handle rules of the four operations.
#include <climits>
#include <functional>
#include <ostream>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

// The picture a reader must give for a grey PNG of `bitDepth` bits made from `source`:
// the top bits of the red channel, widened to 0..255 by repeating them.
RgbPicture expectedGreyPng(const RgbPicture& source, int bitDepth)
{
    RgbPicture out = source;
    const int levels = (1 << bitDepth) - 1;
    for (std::size_t i = 0; i < out.rgb.size(); i += 3) {
        const int sample = source.rgb[i] >> (8 - bitDepth);
        const std::uint8_t grey = static_cast<std::uint8_t>(sample * 255 / levels);
        out.rgb[i] = out.rgb[i + 1] = out.rgb[i + 2] = grey;
    }
    return out;
}

// A picture of at most `colours` distinct colours, for palettes.
RgbPicture fewColours(int width, int height, int colours)
{
    RgbPicture picture = makeTestPicture(width, height, 5);
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
        const int index = static_cast<int>((i / 3) * 7 % colours);
        picture.rgb[i] = static_cast<std::uint8_t>(index * 37);
        picture.rgb[i + 1] = static_cast<std::uint8_t>(255 - index * 11);
        picture.rgb[i + 2] = static_cast<std::uint8_t>(index * 5 + 3);
    }
    return picture;
}

struct FormatRow {
    const char* label;
    std::function<void(const std::string& path, const RgbPicture& source)> write;
    std::function<RgbPicture(const RgbPicture& source)> expected; // empty: the source itself
    int colours = 0; // above 0: the source has only that many colours
};

void PrintTo(const FormatRow& row, std::ostream* out)
{
    *out << row.label;
}

FormatRow pngRow(const char* label, PngOptions options, int colours = 0)
{
    std::function<RgbPicture(const RgbPicture&)> expected;
    if (options.colour == PngColour::grey || options.colour == PngColour::greyAlpha) {
        const int depth = std::min(options.bitDepth, 8);
        expected = [depth](const RgbPicture& source) { return expectedGreyPng(source, depth); };
    }
    auto write = [options](const std::string& path, const RgbPicture& source) {
        writePng(path, source, options);
    };
    return {label, write, expected, colours};
}

FormatRow ddsRow(const char* label, DdsFormat format)
{
    auto write = [format](const std::string& path, const RgbPicture& source) {
        writeDds(path, source, format);
    };
    return {label, write, [format](const RgbPicture& source) { return expectedDds(source, format); }};
}

const std::vector<FormatRow>& formatRows()
{
    static const std::vector<FormatRow> rows = {
        pngRow("png_rgb8", {}),
        pngRow("png_rgb16_keeps_high_byte", {16, PngColour::rgb}),
        pngRow("png_rgba8_alpha_ignored", {8, PngColour::rgbAlpha}),
        pngRow("png_rgba16", {16, PngColour::rgbAlpha}),
        pngRow("png_grey8", {8, PngColour::grey}),
        pngRow("png_grey16", {16, PngColour::grey}),
        pngRow("png_grey4", {4, PngColour::grey}),
        pngRow("png_grey2", {2, PngColour::grey}),
        pngRow("png_grey1", {1, PngColour::grey}),
        pngRow("png_grey_alpha8", {8, PngColour::greyAlpha}),
        pngRow("png_palette8", {8, PngColour::palette}, 200),
        pngRow("png_palette4", {4, PngColour::palette}, 16),
        pngRow("png_palette2", {2, PngColour::palette}, 4),
        pngRow("png_palette1", {1, PngColour::palette}, 2),
        pngRow("png_rgb8_interlaced", {8, PngColour::rgb, true}),
        pngRow("png_rgb16_interlaced", {16, PngColour::rgb, true}),
        pngRow("png_palette4_interlaced", {4, PngColour::palette, true}, 16),
        pngRow("png_gamma_chunk_not_applied", {8, PngColour::rgb, false, 0.8}),
        {"bmp24", [](const std::string& path, const RgbPicture& source) { writeBmp(path, source, 24); }, {}},
        {"bmp16_565", [](const std::string& path, const RgbPicture& source) { writeBmp(path, source, 16); },
         expectedBmp565},
        {"tga24", [](const std::string& path, const RgbPicture& source) { writeTga(path, source); }, {}},
        {"tga24_rle", [](const std::string& path, const RgbPicture& source) { writeTga(path, source, true); },
         {}, 3},
        ddsRow("dds_bgr24", DdsFormat::bgr24),
        ddsRow("dds_bgra32", DdsFormat::bgra32),
        ddsRow("dds_dxt1", DdsFormat::dxt1),
        ddsRow("dds_dxt3", DdsFormat::dxt3),
        ddsRow("dds_dxt5", DdsFormat::dxt5),
        {"bgra", [](const std::string& path, const RgbPicture& source) { writeBgra(path, source); }, {}},
    };
    return rows;
}

class FormatGolden : public ::testing::TestWithParam<FormatRow> {};

TEST_P(FormatGolden, PixelsEqualTheValuesTheFileWasMadeFrom)
{
    const FormatRow& row = GetParam();
    const RgbPicture source = row.colours > 0 ? fewColours(37, 21, row.colours) : makeTestPicture(37, 21, 9);
    // Every file is named "2.jpg": the content decides, never the name.
    const std::string path = makeTempDir() + "/2.jpg";
    row.write(path, source);
    std::string error;
    const RgbPicture actual = loadWithPlatform(path, &error);
    ASSERT_EQ(error, "");
    EXPECT_TRUE(samePixels(row.expected ? row.expected(source) : source, actual));
}

INSTANTIATE_TEST_SUITE_P(Rows, FormatGolden, ::testing::ValuesIn(formatRows()), RowLabel());

TEST(PixelImageFormats, DxtBlocksOfAFlatColourGiveThatColour)
{
    // (0x84, 0x41, 0x21) is exact in 5-6-5 (its fields widened by bit repetition,
    // as DXT decoders do), so a flat block of it decodes to itself, whoever decodes it.
    const RgbPicture flat = makeFlatPicture(8, 8, 0x84, 0x41, 0x21);
    const std::string dir = makeTempDir();
    for (DdsFormat format : {DdsFormat::dxt1, DdsFormat::dxt3, DdsFormat::dxt5}) {
        SCOPED_TRACE(ddsFormatName(format));
        writeDds(dir + "/f.dds", flat, format);
        EXPECT_TRUE(samePixels(flat, loadWithPlatform(dir + "/f.dds")));
    }
}

TEST(PixelImageFormats, HandMadeDxt1BlocksDecodeToTheirKnownColours)
{
    // One 4 x 4 block: endpoints red (0xF800) and blue (0x001F), two bits a texel.
    // Rows of indices: 0 1 2 3 / 3 2 1 0 / 2 2 2 2 / 3 3 3 3.
    const int indices[16] = {0, 1, 2, 3, 3, 2, 1, 0, 2, 2, 2, 2, 3, 3, 3, 3};
    std::uint32_t packed = 0;
    for (int i = 0; i < 16; ++i)
        packed |= static_cast<std::uint32_t>(indices[i]) << (2 * i);
    struct Mode {
        const char* label;
        std::uint16_t colour0, colour1;
        std::uint8_t codes[4][3];
    };
    const Mode modes[] = {
        // colour0 > colour1: two thirds between them.
        {"four colours", 0xF800, 0x001F, {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}}},
        // colour0 <= colour1: the midpoint, and black.
        {"three colours", 0x001F, 0xF800, {{0, 0, 255}, {255, 0, 0}, {127, 0, 127}, {0, 0, 0}}},
    };
    const std::string dir = makeTempDir();
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.label);
        std::vector<std::uint8_t> dds = encodeDds(makeFlatPicture(4, 4, 0, 0, 0), DdsFormat::dxt1);
        ASSERT_EQ(dds.size(), 128u + 8u);
        const std::uint32_t words[3] = {mode.colour0, mode.colour1, packed};
        const int sizes[3] = {2, 2, 4};
        std::size_t at = 128;
        for (int w = 0; w < 3; ++w)
            for (int i = 0; i < sizes[w]; ++i)
                dds[at++] = static_cast<std::uint8_t>(words[w] >> (8 * i));
        writeBytes(dir + "/b.dds", dds);
        RgbPicture expected{4, 4, {}};
        for (int index : indices)
            expected.rgb.insert(expected.rgb.end(), mode.codes[index], mode.codes[index] + 3);
        EXPECT_TRUE(samePixels(expected, loadWithPlatform(dir + "/b.dds")));
    }
}

// ---- Handles ----

class PixelImageHandles : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = makeTempDir() + "/1.jpg";
        writeBgra(path, makeTestPicture(5, 3));
        handle = LoadPixelImage(path.c_str());
        ASSERT_NE(handle, -1) << GetPixelImageLoadError();
    }

    std::string path;
    int handle = -1;
};

TEST_F(PixelImageHandles, LiveHandleGivesSizeAndPixelsWithOpaqueAlpha)
{
    int width = 0, height = 0;
    EXPECT_EQ(GetPixelImageSize(handle, &width, &height), 0);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    const RgbPicture source = makeTestPicture(5, 3);
    int r = -1, g = -1, b = -1, a = -1;
    EXPECT_EQ(ReadImagePixel(handle, 4, 2, &r, &g, &b, &a), 0);
    const std::uint8_t* p = &source.rgb[(2 * 5 + 4) * 3];
    EXPECT_EQ(r, p[0]);
    EXPECT_EQ(g, p[1]);
    EXPECT_EQ(b, p[2]);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(DeletePixelImage(handle), 0);
}

TEST_F(PixelImageHandles, PixelsOutsideTheImageWriteNothing)
{
    const int outside[][2] = {{-1, 0}, {0, -1}, {5, 0}, {0, 3},
                              {INT_MIN, 0}, {0, INT_MAX}, {INT_MAX, INT_MIN}};
    for (const auto& xy : outside) {
        int r = -7, g = -7, b = -7, a = -7;
        EXPECT_EQ(ReadImagePixel(handle, xy[0], xy[1], &r, &g, &b, &a), -1) << xy[0] << ", " << xy[1];
        EXPECT_EQ(r + g + b + a, -28);
    }
    DeletePixelImage(handle);
}

TEST_F(PixelImageHandles, DeadHandlesFailAndWriteNothing)
{
    ASSERT_EQ(DeletePixelImage(handle), 0);
    // A later image never takes over the deleted one's handle.
    const int next = LoadPixelImage(path.c_str());
    ASSERT_NE(next, -1);
    EXPECT_NE(next, handle);
    for (int dead : {handle, -1, 0, INT_MIN, INT_MAX, next + 1}) {
        int width = -7, height = -7, r = -7, g = -7, b = -7, a = -7;
        EXPECT_EQ(GetPixelImageSize(dead, &width, &height), -1) << dead;
        EXPECT_EQ(ReadImagePixel(dead, 0, 0, &r, &g, &b, &a), -1) << dead;
        EXPECT_EQ(DeletePixelImage(dead), -1) << dead;
        EXPECT_EQ(width + height + r + g + b + a, -42) << dead;
    }
    EXPECT_EQ(DeletePixelImage(next), 0);
    EXPECT_EQ(DeletePixelImage(next), -1);
}

} // namespace
