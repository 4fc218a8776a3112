// Files LoadPixelImage refuses, each with the reason a person is told.
#include <functional>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

struct RefusalRow {
    const char* label;
    std::function<std::string(const std::string& dir)> make; // makes the file, gives its path
    const char* reason;
};

void PrintTo(const RefusalRow& row, std::ostream* out)
{
    *out << row.label;
}

// A file in `dir` named "1.jpg" holding `bytes`.
std::function<std::string(const std::string&)> holding(std::function<std::vector<std::uint8_t>()> bytes)
{
    return [bytes](const std::string& dir) {
        writeBytes(dir + "/1.jpg", bytes());
        return dir + "/1.jpg";
    };
}

std::vector<std::uint8_t> jpegDeclaring(int width, int height)
{
    std::vector<std::uint8_t> jpeg = encodeJpeg(makeTestPicture(16, 16));
    patchJpegSize(jpeg, width, height);
    return jpeg;
}

// The IHDR's sides are rewritten; its CRC is left stale, as a careless writer would.
std::vector<std::uint8_t> pngDeclaring(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> png = encodePng(makeTestPicture(4, 4));
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return png;
}

std::vector<std::uint8_t> bgraDeclaring(std::uint32_t width, std::uint32_t height, std::size_t pixelBytes)
{
    std::vector<std::uint8_t> bytes = {'B', 'G', 'R', 'A'};
    for (std::uint32_t v : {width, height})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    bytes.resize(bytes.size() + pixelBytes, 0x55);
    return bytes;
}

// A progressive JPEG whose first scan is repeated `copies` more times.
std::vector<std::uint8_t> withRepeatedFirstScan(int copies)
{
    std::vector<std::uint8_t> jpeg =
        encodeJpeg(makeTestPicture(64, 64), {90, JpegSampling::s420, true, false});
    std::size_t at = 2;
    while (jpeg.at(at + 1) != 0xDA)
        at += 2 + ((jpeg.at(at + 2) << 8) | jpeg.at(at + 3));
    std::size_t end = at + 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    while (!(jpeg.at(end) == 0xFF && jpeg.at(end + 1) != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
        ++end;
    const std::vector<std::uint8_t> scan(jpeg.begin() + at, jpeg.begin() + end);
    for (int i = 0; i < copies; ++i)
        jpeg.insert(jpeg.begin() + end, scan.begin(), scan.end());
    return jpeg;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

const std::vector<RefusalRow>& refusalRows()
{
    static const std::vector<RefusalRow> rows = {
        {"missing", [](const std::string& dir) { return dir + "/1.jpg"; },
         "cannot open: No such file or directory"},
        {"directory",
         [](const std::string& dir) {
             mkdir((dir + "/1.jpg").c_str(), 0755);
             return dir + "/1.jpg";
         },
         "not a regular file"},
        // Opened without blocking although nothing writes to it.
        {"fifo",
         [](const std::string& dir) {
             mkfifo((dir + "/1.jpg").c_str(), 0644);
             return dir + "/1.jpg";
         },
         "not a regular file"},
        {"device", [](const std::string&) { return std::string("/dev/zero"); }, "not a regular file"},
        {"larger_than_64_mib",
         [](const std::string& dir) {
             const std::string path = dir + "/1.jpg";
             writeBytes(path, encodeJpeg(makeTestPicture(8, 8)));
             EXPECT_EQ(truncate(path.c_str(), 64 * 1024 * 1024 + 1), 0);
             return path;
         },
         "larger than 64 MiB"},
        {"empty", holding([] { return std::vector<std::uint8_t>(); }), "empty file"},
        {"garbage", holding([] {
             const std::string text = "this is a letter, not a picture\n";
             return std::vector<std::uint8_t>(text.begin(), text.end());
         }),
         "not a picture in a format this program reads"},
        {"cmyk_jpeg",
         [](const std::string& dir) {
             writeCmykJpeg(dir + "/1.jpg", 16, 16);
             return dir + "/1.jpg";
         },
         "a CMYK JPEG, which this program does not read"},
        {"jpeg_declaring_65500_square", holding([] { return jpegDeclaring(65500, 65500); }),
         "picture too large: 65500 x 65500 pixels"},
        {"jpeg_declaring_over_2_24_pixels", holding([] { return jpegDeclaring(5000, 5000); }),
         "picture too large: 5000 x 5000 pixels"},
        {"jpeg_header_cut_short", holding([] { return cut(encodeJpeg(makeTestPicture(16, 16)), 40); }),
         "damaged JPEG data"},
        {"jpeg_soi_then_garbage",
         holding([] { return std::vector<std::uint8_t>{0xFF, 0xD8, 0x12, 0x34, 0x56}; }),
         "damaged JPEG data"},
        {"jpeg_with_endless_scans", holding([] { return withRepeatedFirstScan(400); }), "damaged JPEG data"},
        {"png_declaring_65500_square", holding([] { return pngDeclaring(65500, 65500); }),
         "picture too large: 65500 x 65500 pixels"},
        {"png_declaring_over_2_24_pixels", holding([] { return pngDeclaring(4097, 4096); }),
         "picture too large: 4097 x 4096 pixels"},
        {"png_declaring_zero_width", holding([] { return pngDeclaring(0, 4); }),
         "picture without pixels: 0 x 4"},
        {"png_cut_short", holding([] {
             const std::vector<std::uint8_t> png = encodePng(makeTestPicture(40, 40));
             return cut(png, png.size() / 2);
         }),
         "damaged PNG data"},
        {"png_bad_crc", holding([] {
             std::vector<std::uint8_t> png = encodePng(makeTestPicture(4, 4));
             png[29] ^= 0xFF; // IHDR's CRC
             return png;
         }),
         "damaged PNG data"},
        {"bgra_wrong_length", holding([] { return bgraDeclaring(3, 3, 35); }),
         "damaged BGRA data: its length does not match 3 x 3 pixels"},
        {"bgra_declaring_huge", holding([] { return bgraDeclaring(0xFFFFFFFF, 0xFFFFFFFF, 4); }),
         "picture too large: 4294967295 x 4294967295 pixels"},
        {"bmp_declaring_65500_square", holding([] {
             std::vector<std::uint8_t> bmp = encodeBmp(makeTestPicture(4, 4));
             for (int at : {18, 22}) {
                 bmp[at] = 0xDC;
                 bmp[at + 1] = 0xFF;
             }
             return bmp;
         }),
         "picture too large: 65500 x 65500 pixels"},
        {"bmp_cut_short", holding([] {
             const std::vector<std::uint8_t> bmp = encodeBmp(makeTestPicture(40, 40));
             return cut(bmp, bmp.size() / 2);
         }),
         "damaged or unsupported BMP data"},
        {"tga_cut_short", holding([] {
             const std::vector<std::uint8_t> tga = encodeTga(makeTestPicture(40, 40));
             return cut(tga, tga.size() - 1);
         }),
         "damaged TGA data: cut short"},
        {"tga_rle_cut_short", holding([] {
             const std::vector<std::uint8_t> tga = encodeTga(makeTestPicture(40, 40), true);
             return cut(tga, tga.size() - 1);
         }),
         "damaged TGA data: cut short"},
        {"dds_cut_short", holding([] {
             const std::vector<std::uint8_t> dds = encodeDds(makeTestPicture(40, 40), DdsFormat::dxt1);
             return cut(dds, dds.size() - 1);
         }),
         "damaged DDS data: cut short"},
        {"dds_unknown_four_cc", holding([] {
             std::vector<std::uint8_t> dds = encodeDds(makeTestPicture(8, 8), DdsFormat::dxt1);
             dds[87] = '2';
             return dds;
         }),
         "a DDS format this program does not read"},
    };
    return rows;
}

class Refusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(Refusal, FailsWithItsReasonAndLeavesNoImage)
{
    const RefusalRow& row = GetParam();
    const std::string path = row.make(makeTempDir());
    // The libraries print nothing of their own: the reason is the only word on it.
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int handle = LoadPixelImage(path.c_str());
    const std::string printed =
        ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(handle, -1);
    EXPECT_STREQ(GetPixelImageLoadError(), row.reason);
    EXPECT_EQ(printed, "");
    int width = -7, height = -7;
    EXPECT_EQ(GetPixelImageSize(-1, &width, &height), -1);
    EXPECT_EQ(width + height, -14);
}

INSTANTIATE_TEST_SUITE_P(Rows, Refusal, ::testing::ValuesIn(refusalRows()), RowLabel());

TEST(JpegScans, AScanRepeatedAFewTimesStillLoads)
{
    // The limit on scans is far above what encoders write: a few repeats pass.
    const std::string path = makeTempDir() + "/1.jpg";
    writeBytes(path, withRepeatedFirstScan(20));
    std::string error;
    EXPECT_EQ(loadWithPlatform(path, &error).width, 64);
    EXPECT_EQ(error, "");
}

TEST(RefusalReason, StaysUntilTheNextFailedLoad)
{
    const std::string dir = makeTempDir();
    EXPECT_EQ(LoadPixelImage((dir + "/none.jpg").c_str()), -1);
    writeBgra(dir + "/ok.jpg", makeTestPicture(2, 2));
    const int handle = LoadPixelImage((dir + "/ok.jpg").c_str());
    ASSERT_NE(handle, -1);
    EXPECT_STREQ(GetPixelImageLoadError(), "cannot open: No such file or directory");
    DeletePixelImage(handle);
    writeBytes(dir + "/empty.jpg", {});
    EXPECT_EQ(LoadPixelImage((dir + "/empty.jpg").c_str()), -1);
    EXPECT_STREQ(GetPixelImageLoadError(), "empty file");
}

} // namespace
