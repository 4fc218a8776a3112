// The test-support writers themselves: each file they make must be read back by an
// independent reader as the picture it was made from.
#include "tests/support/test_support.h"

#include <filesystem>

#include <gtest/gtest.h>

TEST(PictureFiles, LosslessJpegSettingsRoundTripThroughDjpegClosely)
{
    const std::string dir = makeTempDir();
    const RgbPicture picture = makeTestPicture(64, 48);
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        writeJpeg(dir + "/a.jpg", picture, {100, JpegSampling::s444, false, grey});
        const RgbPicture back = decodeWithDjpeg(dir + "/a.jpg");
        ASSERT_EQ(back.width, 64);
        ASSERT_EQ(back.height, 48);
        int worst = 0;
        for (std::size_t i = 0; i < back.rgb.size(); ++i) {
            const int source = grey ? picture.rgb[i / 3 * 3] : picture.rgb[i];
            worst = std::max(worst, std::abs(back.rgb[i] - source));
        }
        EXPECT_LE(worst, 8);
    }
}

TEST(PictureFiles, PatchedJpegDeclaresTheNewSize)
{
    const std::string dir = makeTempDir();
    std::vector<std::uint8_t> jpeg = encodeJpeg(makeTestPicture(16, 16));
    patchJpegSize(jpeg, 40, 24);
    writeBytes(dir + "/p.jpg", jpeg);
    const RgbPicture back = decodeWithDjpeg(dir + "/p.jpg");
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.height, 24);
}

TEST(PictureFiles, SamePixelsNamesTheFirstDifference)
{
    RgbPicture a = makeFlatPicture(4, 3, 10, 20, 30);
    RgbPicture b = a;
    EXPECT_TRUE(samePixels(a, b));
    b.rgb[(2 * 4 + 1) * 3 + 2] = 31;
    const ::testing::AssertionResult result = samePixels(a, b);
    ASSERT_FALSE(result);
    const std::string expected = "x 1, y 2: (10, 20, 31), expected (10, 20, 30)";
    EXPECT_NE(std::string(result.message()).find(expected), std::string::npos)
        << result.message();
    // The evidence directory is named at the end of the message; this one was wanted.
    const std::string message = result.message();
    const std::size_t at = message.find("(pictures in ");
    ASSERT_NE(at, std::string::npos);
    const std::string dir = message.substr(at + 13, message.size() - at - 14);
    EXPECT_TRUE(std::filesystem::exists(dir + "/actual.ppm"));
    std::filesystem::remove_all(dir);
}
