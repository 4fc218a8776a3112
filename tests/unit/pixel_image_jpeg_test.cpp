// JPEG pictures through LoadPixelImage against an independent decode: djpeg, the
// command-line decoder of the same libjpeg, with its default settings.
#include <cstdio>
#include <ostream>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

struct JpegRow {
    const char* label;
    JpegSampling sampling;
    bool progressive;
    bool grey;
    double keptFraction; // 1: the whole file; below 1: cut short after that share of the bytes
    int width, height;
};

// One row per sampling x progressive x cut-short path.
// 4:4:0 rows are checked against `djpeg -nosmooth`: see Jpeg440 below for why.
const JpegRow kJpegRows[] = {
    // CC: colour  SAMP: 4:2:0  baseline, a full 256 x 256 picture
    {"colour_420_256x256", JpegSampling::s420, false, false, 1.0, 256, 256},
    // CC: colour  SAMP: 4:2:0 / 4:2:2 / 4:4:4 / 4:4:0  baseline, odd sizes (partial MCUs)
    {"colour_420", JpegSampling::s420, false, false, 1.0, 101, 77},
    {"colour_422", JpegSampling::s422, false, false, 1.0, 101, 77},
    {"colour_444", JpegSampling::s444, false, false, 1.0, 101, 77},
    {"colour_440", JpegSampling::s440, false, false, 1.0, 101, 77},
    // CC: colour  progressive
    {"colour_420_progressive", JpegSampling::s420, true, false, 1.0, 101, 77},
    {"colour_422_progressive", JpegSampling::s422, true, false, 1.0, 101, 77},
    {"colour_444_progressive", JpegSampling::s444, true, false, 1.0, 101, 77},
    {"colour_440_progressive", JpegSampling::s440, true, false, 1.0, 101, 77},
    // CC: grey  baseline and progressive
    {"grey", JpegSampling::s444, false, true, 1.0, 101, 77},
    {"grey_progressive", JpegSampling::s444, true, true, 1.0, 101, 77},
    // Cut short: completed by the library's fake end-of-image
    {"colour_420_cut", JpegSampling::s420, false, false, 0.6, 101, 77},
    {"colour_444_cut", JpegSampling::s444, false, false, 0.5, 101, 77},
    {"colour_440_cut", JpegSampling::s440, false, false, 0.6, 101, 77},
    // djpeg shares the library here, so this row holds the loader to libjpeg-turbo's
    // reading of an unfinished progressive scan; its block smoothing of such scans
    // changed in 2.1 and is not release 6b's.
    {"colour_420_progressive_cut", JpegSampling::s420, true, false, 0.5, 101, 77},
    {"grey_cut", JpegSampling::s444, false, true, 0.5, 101, 77},
};

void PrintTo(const JpegRow& row, std::ostream* out)
{
    *out << row.label;
}

class JpegGolden : public ::testing::TestWithParam<JpegRow> {};

TEST_P(JpegGolden, PixelsEqualDjpegExactly)
{
    const JpegRow& row = GetParam();
    const std::string dir = makeTempDir();
    const std::string path = dir + "/1.jpg";
    std::vector<std::uint8_t> jpeg = encodeJpeg(makeTestPicture(row.width, row.height, 7),
                                                {90, row.sampling, row.progressive, row.grey});
    if (row.keptFraction < 1.0)
        jpeg.resize(static_cast<std::size_t>(jpeg.size() * row.keptFraction));
    writeBytes(path, jpeg);

    std::vector<std::string> djpegOptions;
    if (!row.grey && row.sampling == JpegSampling::s440)
        djpegOptions.push_back("-nosmooth");
    const RgbPicture expected = decodeWithDjpeg(path, djpegOptions);
    std::string error;
    const RgbPicture actual = loadWithPlatform(path, &error);
    ASSERT_EQ(error, "");
    EXPECT_TRUE(samePixels(expected, actual));
}

INSTANTIATE_TEST_SUITE_P(Rows, JpegGolden, ::testing::ValuesIn(kJpegRows), RowLabel());

TEST(JpegPixels, GreyPictureReadsAsEqualRedGreenBlue)
{
    // A flat grey of 100 survives JPEG exactly, so the reading is known without a decoder.
    const std::string dir = makeTempDir();
    writeJpeg(dir + "/g.jpg", makeFlatPicture(16, 16, 100, 0, 0), {90, JpegSampling::s444, false, true});
    const RgbPicture actual = loadWithPlatform(dir + "/g.jpg");
    EXPECT_TRUE(samePixels(makeFlatPicture(16, 16, 100, 100, 100), actual));
}

// ---- 4:4:0 and release 6b ----
//
// Release 6b has no smoothing upsampler for chroma sampled 1 x 2: it repeats each
// chroma row. libjpeg-turbo smooths it when fancy upsampling is on, and repeats it
// when fancy upsampling is off, so the loader turns it off for exactly that case.
// These tests measure both halves of that: an independent model of 6b's path
// (raw IDCT output, chroma rows repeated, 6b's YCbCr table conversion) equals
// the loader's output and `djpeg -nosmooth`, and the settings were not
// interchangeable (default djpeg differs for 4:4:0, -nosmooth differs for 4:2:0
// and 4:2:2), so each case really depends on the choice made.

// 6b's conversion (jdcolor.c): fixed-point tables with 16 fraction bits.
void release6bYccToRgb(int y, int cb, int cr, std::uint8_t* rgb)
{
    auto fix = [](double x) { return static_cast<long long>(x * 65536.0 + 0.5); };
    const long long half = 1LL << 15;
    const int xcb = cb - 128, xcr = cr - 128;
    const int crR = static_cast<int>((fix(1.40200) * xcr + half) >> 16);
    const int cbB = static_cast<int>((fix(1.77200) * xcb + half) >> 16);
    const int g = static_cast<int>(((-fix(0.34414)) * xcb + half + (-fix(0.71414)) * xcr) >> 16);
    auto limit = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    rgb[0] = limit(y + crR);
    rgb[1] = limit(y + g);
    rgb[2] = limit(y + cbB);
}

// Decodes a 4:4:0 file as release 6b does: the component planes straight from the
// IDCT, each chroma row used for two output rows, then 6b's colour conversion.
RgbPicture decodeAsRelease6b440(const std::vector<std::uint8_t>& jpeg)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    EXPECT_EQ(cinfo.comp_info[0].v_samp_factor, 2);
    EXPECT_EQ(cinfo.comp_info[1].v_samp_factor, 1);
    cinfo.raw_data_out = TRUE;
    jpeg_start_decompress(&cinfo);
    std::vector<std::vector<std::uint8_t>> planes(3);
    std::vector<std::size_t> strides(3);
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        strides[c] = comp.width_in_blocks * DCTSIZE;
        planes[c].resize(strides[c] * (comp.height_in_blocks + comp.v_samp_factor) * DCTSIZE);
    }
    const int rowsPerCall = cinfo.max_v_samp_factor * DCTSIZE;
    for (int mcuRow = 0; cinfo.output_scanline < cinfo.output_height; ++mcuRow) {
        std::vector<std::vector<JSAMPROW>> rows(3);
        JSAMPARRAY arrays[3];
        for (int c = 0; c < 3; ++c) {
            const int compRows = cinfo.comp_info[c].v_samp_factor * DCTSIZE;
            for (int i = 0; i < compRows; ++i)
                rows[c].push_back(&planes[c][(static_cast<std::size_t>(mcuRow) * compRows + i) * strides[c]]);
            arrays[c] = rows[c].data();
        }
        jpeg_read_raw_data(&cinfo, arrays, rowsPerCall);
    }
    RgbPicture picture{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), {}};
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            release6bYccToRgb(planes[0][y * strides[0] + x], planes[1][(y / 2) * strides[1] + x],
                              planes[2][(y / 2) * strides[2] + x],
                              &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3]);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return picture;
}

TEST(Jpeg440, LoaderGivesRelease6bRepeatedChromaRows)
{
    const std::string dir = makeTempDir();
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<std::uint8_t> jpeg =
            encodeJpeg(makeTestPicture(101, 77, 3), {90, JpegSampling::s440, progressive, false});
        writeBytes(dir + "/440.jpg", jpeg);
        const RgbPicture release6b = decodeAsRelease6b440(jpeg);
        EXPECT_TRUE(samePixels(release6b, loadWithPlatform(dir + "/440.jpg")));
        EXPECT_TRUE(samePixels(release6b, decodeWithDjpeg(dir + "/440.jpg", {"-nosmooth"})));
        // libjpeg-turbo's own smoothing would have given other pixels.
        EXPECT_TRUE(decodeWithDjpeg(dir + "/440.jpg").rgb != release6b.rgb);
    }
}

TEST(Jpeg440, FancyUpsamplingStaysOnForOtherSamplings)
{
    // Turning smoothing off for these would change their pixels away from djpeg's default.
    const std::string dir = makeTempDir();
    for (JpegSampling sampling : {JpegSampling::s420, JpegSampling::s422}) {
        SCOPED_TRACE(samplingName(sampling));
        writeJpeg(dir + "/s.jpg", makeTestPicture(101, 77, 3), {90, sampling, false, false});
        const RgbPicture loaded = loadWithPlatform(dir + "/s.jpg");
        EXPECT_TRUE(samePixels(decodeWithDjpeg(dir + "/s.jpg"), loaded));
        EXPECT_TRUE(decodeWithDjpeg(dir + "/s.jpg", {"-nosmooth"}).rgb != loaded.rgb);
    }
}

} // namespace
