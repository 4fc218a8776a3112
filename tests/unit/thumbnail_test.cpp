#include "comparer/intake.h"
#include "comparer/thumbnail.h"
#include "platform/surface.h"
#include "tests/unit/back_buffer_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace {

// The code of grey k, written out for each depth rather than asked of MakeColor.
std::uint32_t greyCode(int depth, int k)
{
    if (depth == 32) return 0xFF000000u | static_cast<std::uint32_t>(k) * 0x010101u;
    return static_cast<std::uint32_t>((k >> 3) << 11 | (k >> 2) << 5 | (k >> 3));
}

// What a grey pixel (k, k, k) becomes in a magnitude grid.
double greyMagnitude(int k)
{
    const double c = k;
    return std::sqrt(c * c + c * c + c * c);
}

Grid grid;

// Runs on a 16-bit surface (what the program asks for) and a 32-bit one (every grey exact).
class ThumbnailTest : public ::testing::TestWithParam<int> {
protected:
    int depth() const { return GetParam(); }

    void SetUp() override
    {
        createBackBuffer(226, 130, depth());
        fillWithPattern();
        for (double& v : grid) v = 0.0;
    }
    void TearDown() override { destroyBackBuffer(); }

    // Every thumbnail pixel is sample (4 min(Q, 63), 4 min(P, 63)) in greyOfSample's
    // grey; every pixel around it is untouched.
    ::testing::AssertionResult showsThumbnail(int x0, const std::function<int(int row, int column)>& greyOfSample)
    {
        return backBufferEquals([&](int x, int y) {
            const int p = x - x0, q = y - thumbnailTop;
            if (p < 0 || p > 64 || q < 0 || q > 64) return patternCode(x, y);
            return greyCode(depth(), greyOfSample(4 * std::min(q, 63), 4 * std::min(p, 63)));
        });
    }
};

// A grey for every sample that differs from its neighbours', so that a box in the
// wrong place or drawn out of order shows.
int sampleGrey(int row, int column)
{
    return (row / 4 * 64 + column / 4) * 37 % 256;
}

void fillSamplesWithGreys()
{
    for (int row = 0; row < gridSide; row += 4)
        for (int column = 0; column < gridSide; column += 4)
            grid[row * gridSide + column] = greyMagnitude(sampleGrey(row, column));
}

TEST_P(ThumbnailTest, ZeroGridIsABlackSquareAtEitherPosition)
{
    for (int x0 : {5, 156}) {
        fillWithPattern();
        drawThumbnail(grid, x0);
        EXPECT_TRUE(showsThumbnail(x0, [](int, int) { return 0; })) << "x0 " << x0;
    }
}

TEST_P(ThumbnailTest, EveryGreyPixelShowsItsOwnGrey)
{
    // All 256 greys occur among the samples.
    fillSamplesWithGreys();
    drawThumbnail(grid, 5);
    EXPECT_TRUE(showsThumbnail(5, sampleGrey));
}

TEST_P(ThumbnailTest, ElementsOffTheSamplingGridAreNeverRead)
{
    fillSamplesWithGreys();
    const double poison[] = {std::numeric_limits<double>::quiet_NaN(), 1e300, -77.0, clampMagnitude, 3.0};
    for (int row = 0; row < gridSide; ++row)
        for (int column = 0; column < gridSide; ++column)
            if (row % 4 || column % 4) grid[row * gridSide + column] = poison[(row * 7 + column) % 5];
    drawThumbnail(grid, 156);
    EXPECT_TRUE(showsThumbnail(156, sampleGrey));
}

TEST_P(ThumbnailTest, CornerSamplesOwnTheirPixels)
{
    for (double& v : grid) v = greyMagnitude(100);
    grid[0] = greyMagnitude(10);
    grid[252 * gridSide + 252] = greyMagnitude(250);
    drawThumbnail(grid, 5);
    const std::uint32_t rest = greyCode(depth(), 100), last = greyCode(depth(), 250);
    EXPECT_EQ(backBufferPixel(5, 5), greyCode(depth(), 10));
    EXPECT_EQ(backBufferPixel(6, 5), rest);
    EXPECT_EQ(backBufferPixel(5, 6), rest);
    for (int y : {68, 69})
        for (int x : {68, 69}) EXPECT_EQ(backBufferPixel(x, y), last) << x << ", " << y;
    EXPECT_EQ(backBufferPixel(67, 68), rest);
    EXPECT_EQ(backBufferPixel(68, 67), rest);
    EXPECT_EQ(backBufferPixel(70, 69), patternCode(70, 69));
    EXPECT_EQ(backBufferPixel(69, 70), patternCode(69, 70));
}

struct GreyCase {
    const char* what;
    double element;
    int grey;
};

const double nan = std::numeric_limits<double>::quiet_NaN();
const GreyCase greyCases[] = {
    {"white, clampMagnitude", clampMagnitude, 255},
    {"white, as the intake computes it", std::sqrt(255.0 * 255.0 * 3.0), 255},
    {"(255, 0, 0)", 255.0, 147},
    {"(255, 255, 0)", std::sqrt(255.0 * 255.0 + 255.0 * 255.0), 208},
    {"(1, 0, 0)", 1.0, 0},
    {"NaN, from an all-black brightness window", nan, 0},
    {"negative NaN", -nan, 0},
    {"beyond int range", 1e300, 0},
};

TEST_P(ThumbnailTest, ElementsBecomeTheirGreyLevels)
{
    for (const GreyCase& c : greyCases) {
        for (double& v : grid) v = c.element;
        fillWithPattern();
        drawThumbnail(grid, 5);
        EXPECT_TRUE(showsThumbnail(5, [&](int, int) { return c.grey; })) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ThumbnailTest, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "bit"; });

} // namespace
