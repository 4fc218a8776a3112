/*
 * Checks colour packing, box filling and framing, clearing and the choice of draw target on a back
 * buffer of 226 by 130 pixels. The fixture makes a 16-bit buffer before each test and destroys it
 * afterwards; tests that cover both depths call createBackBuffer again themselves. Where the exact
 * extent of a drawing matters, the buffer is first filled with a pattern and then compared pixel
 * by pixel with a function giving the expected code, so a stray write fails as surely as a missing
 * one.
 */
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/surface.h"
#include "platform/testing.h"
#include "tests/unit/back_buffer_check.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { createBackBuffer(226, 130, 16); }
    void TearDown() override { destroyBackBuffer(); }
};

// The channels are plain ints because some cases lie outside 0 to 255. code16 packs red, green and
// blue in 5, 6 and 5 bits; code32 holds a byte for each below a top byte of 0xFF.
struct ColourCase {
    int r, g, b;
    unsigned int code16;
    unsigned int code32;
};

// The greys 176 to 183 show that low bits are dropped, not rounded: 183 >> 3 is 22, though 183 / 8
// is nearer 23. Green keeps one more bit, so it steps from 44 to 45 at 180 while red and blue stay
// at 22.
const ColourCase colourCases[] = {
    {176, 176, 176, 22u << 11 | 44u << 5 | 22u, 0xFFB0B0B0u},
    {177, 177, 177, 22u << 11 | 44u << 5 | 22u, 0xFFB1B1B1u},
    {178, 178, 178, 22u << 11 | 44u << 5 | 22u, 0xFFB2B2B2u},
    {179, 179, 179, 22u << 11 | 44u << 5 | 22u, 0xFFB3B3B3u},
    {180, 180, 180, 22u << 11 | 45u << 5 | 22u, 0xFFB4B4B4u},
    {181, 181, 181, 22u << 11 | 45u << 5 | 22u, 0xFFB5B5B5u},
    {182, 182, 182, 22u << 11 | 45u << 5 | 22u, 0xFFB6B6B6u},
    {183, 183, 183, 22u << 11 | 45u << 5 | 22u, 0xFFB7B7B7u},
    {0, 0, 0, 0x0000u, 0xFF000000u},
    {255, 255, 255, 0xFFFFu, 0xFFFFFFFFu},
    {255, 0, 0, 0xF800u, 0xFFFF0000u},
    {0, 255, 0, 0x07E0u, 0xFF00FF00u},
    {0, 0, 255, 0x001Fu, 0xFF0000FFu},
    {7, 3, 7, 0x0000u, 0xFF070307u},         // below the first level of every channel
    {256 + 180, 512 + 180, 180, 22u << 11 | 45u << 5 | 22u, 0xFFB4B4B4u}, // only the low byte counts
    {-1, -256, 255, 0xF81Fu, 0xFFFF00FFu},
};

TEST_F(SurfaceTest, MakeColorKeepsTheTopBitsOfEachByte)
{
    for (int depth : {16, 32}) {
        createBackBuffer(226, 130, depth);
        for (const ColourCase& c : colourCases)
            EXPECT_EQ(MakeColor(c.r, c.g, c.b), depth == 16 ? c.code16 : c.code32)
                << "depth " << depth << ", (" << c.r << ", " << c.g << ", " << c.b << ")";
    }
}

TEST_F(SurfaceTest, MakeColorFollowsTheRequestedDepthBeforeTheBufferExists)
{
    destroyBackBuffer();
    PlatformSettings& settings = platformSettings();
    // The settings are shared beyond this test, so the depth is put back at the end. A failed
    // EXPECT does not leave the function, so the restoring line is still reached.
    const int saved = settings.depth;
    EXPECT_EQ(MakeColor(180, 180, 180), 22u << 11 | 45u << 5 | 22u);
    settings.depth = 32;
    EXPECT_EQ(MakeColor(180, 180, 180), 0xFFB4B4B4u);
    settings.depth = saved;
}

TEST_F(SurfaceTest, GreyReadsBackWithItsTopBits)
{
    // With the low bits gone, 180 comes back as (176, 180, 176): 22 << 3 is 176 and 45 << 2 is
    // 180.
    ASSERT_EQ(DrawRect(0, 0, 1, 1, MakeColor(180, 180, 180), 1), 0);
    const PixelRgb grey = backBufferRgb(0, 0);
    EXPECT_EQ(grey.r, 22 << 3);
    EXPECT_EQ(grey.g, 45 << 2);
    EXPECT_EQ(grey.b, 22 << 3);
}

struct BoxCase {
    const char* what;
    int x1, y1, x2, y2;
    int left, top, right, bottom; // what is covered, after clipping; empty when left >= right
};

// The second corner is exclusive: from 5 to 7 covers pixels 5 and 6, and equal coordinates cover
// nothing. In the extreme case x2 - x1 does not fit in an int, so clipping has to come before any
// width is computed.
const BoxCase boxCases[] = {
    {"in order", 10, 20, 30, 25, 10, 20, 30, 25},
    {"corners swapped", 30, 25, 10, 20, 10, 20, 30, 25},
    {"x swapped only", 30, 20, 10, 25, 10, 20, 30, 25},
    {"y swapped only", 10, 25, 30, 20, 10, 20, 30, 25},
    {"two by two", 5, 5, 7, 7, 5, 5, 7, 7},
    {"equal x", 40, 10, 40, 50, 0, 0, 0, 0},
    {"equal y", 10, 60, 50, 60, 0, 0, 0, 0},
    {"past the left edge", -5, 3, 4, 9, 0, 3, 4, 9},
    {"past the top edge", 8, -7, 12, 2, 8, 0, 12, 2},
    {"past the right edge", 220, 3, 240, 9, 220, 3, 226, 9},
    {"past the bottom edge", 8, 125, 12, 140, 8, 125, 12, 130},
    {"over the whole buffer", -100, -100, 1000, 1000, 0, 0, 226, 130},
    {"wholly left", -20, 3, 0, 9, 0, 0, 0, 0},
    {"wholly above", 8, -20, 12, 0, 0, 0, 0, 0},
    {"wholly right", 226, 3, 300, 9, 0, 0, 0, 0},
    {"wholly below", 8, 130, 12, 200, 0, 0, 0, 0},
    {"extreme coordinates", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 226, 130},
};

TEST_F(SurfaceTest, DrawRectFillsExactlyTheClippedBox)
{
    for (int depth : {16, 32}) {
        for (const BoxCase& c : boxCases) {
            createBackBuffer(226, 130, depth);
            fillWithPattern();
            // Made after createBackBuffer, because the code of a colour depends on the depth.
            const unsigned int colour = MakeColor(200, 100, 50);
            EXPECT_EQ(DrawRect(c.x1, c.y1, c.x2, c.y2, colour, 1), 0);
            EXPECT_TRUE(backBufferEquals([&](int x, int y) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                return inside ? colour : patternCode(x, y);
            })) << c.what << ", depth " << depth;
        }
    }
}

TEST_F(SurfaceTest, DrawRectReplacesWithoutBlending)
{
    const unsigned int red = MakeColor(255, 0, 0), blue = MakeColor(0, 0, 255);
    DrawRect(0, 0, 4, 4, red, 1);
    // The boxes share pixels 2 and 3 in both directions, where the later blue must stand alone.
    DrawRect(2, 2, 6, 6, blue, 1);
    EXPECT_EQ(backBufferPixel(1, 1), red);
    EXPECT_EQ(backBufferPixel(2, 2), blue);
    EXPECT_EQ(backBufferPixel(3, 3), blue);
}

TEST_F(SurfaceTest, UnfilledDrawsTheFrameOfTheSameBox)
{
    fillWithPattern();
    const unsigned int colour = MakeColor(255, 255, 255);
    // The corners are given in reverse and cover x 10 to 13 and y 10 to 12. Only pixels (11, 11)
    // and (12, 11) lie inside the frame, and they must keep the pattern.
    DrawRect(14, 13, 10, 10, colour, 0);
    EXPECT_TRUE(backBufferEquals([&](int x, int y) {
        const bool inside = x >= 10 && x < 14 && y >= 10 && y < 13;
        const bool edge = x == 10 || x == 13 || y == 10 || y == 12;
        return inside && edge ? colour : patternCode(x, y);
    }));
}

TEST_F(SurfaceTest, ClearDrawTargetMakesEverythingBlack)
{
    for (int depth : {16, 32}) {
        createBackBuffer(226, 130, depth);
        fillWithPattern();
        EXPECT_EQ(ClearDrawTarget(), 0);
        const unsigned int black = MakeColor(0, 0, 0);
        EXPECT_TRUE(backBufferEquals([&](int, int) { return black; })) << "depth " << depth;
    }
    // Without a buffer, clearing and drawing still report success.
    destroyBackBuffer();
    EXPECT_EQ(ClearDrawTarget(), 0);
    EXPECT_EQ(DrawRect(0, 0, 10, 10, MakeColor(1, 2, 3), 1), 0);
}

// Needs no fixture, as the target is chosen without a buffer.
TEST(DrawTarget, OnlyTheBackBufferCanBeChosen)
{
    EXPECT_EQ(SetDrawTarget(-2), 0);
    for (int other : {-1, 0, 1, -3})
        EXPECT_EQ(SetDrawTarget(other), -1) << other;
}

} // namespace
