/*
 * Builds the pictures the program's window should show, by drawing them through the platform layer
 * in the test's own process and reading the back buffer. expectedRunScreens runs the comparer's
 * steps on a folder and passes the resulting texts to expectedScreen, which draws them over the
 * two thumbnails. All drawing shares one draw target, which expectedScreen and textBox clear
 * before and after use. Comparisons first cut both pictures to what the given depth can hold.
 */
#include "tests/support/screen_frames.h"

#include "comparer/correlation.h"
#include "comparer/intake.h"
#include "comparer/state.h"
#include "comparer/thumbnail.h"
#include "comparer/verdict.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/testing.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Every layout value is written out again here, not taken from the program, so that
// a wrong constant in the program shows as a wrong frame.
const TextAt creditLine{45, 117, 10, 1, "icon: Pardiel/ code: Vostrane"};

void drawText(const TextAt& t)
{
    // The font defaults persist between calls, so each text sets both and does not depend on what
    // was drawn before it.
    SetDefaultFontSize(t.size);
    SetDefaultFontThickness(t.thickness);
    DrawFormattedText(t.x, t.y, MakeColor(180, 180, 180), "%s", t.text.c_str());
}

RgbPicture readBackBuffer()
{
    RgbPicture picture;
    picture.width = frameWidth;
    picture.height = frameHeight;
    picture.rgb.reserve(frameWidth * frameHeight * 3);
    for (int y = 0; y < frameHeight; ++y) {
        for (int x = 0; x < frameWidth; ++x) {
            const PixelRgb p = backBufferRgb(x, y);
            picture.rgb.push_back(static_cast<std::uint8_t>(p.r));
            picture.rgb.push_back(static_cast<std::uint8_t>(p.g));
            picture.rgb.push_back(static_cast<std::uint8_t>(p.b));
        }
    }
    return picture;
}

// The low bits a back buffer of `depth` bits cannot hold, per channel.
void precision(int depth, int* r, int* g, int* b)
{
    // The masks keep the bits that survive: 5-6-5 at depth 16 and 3-3-2 at depth 8. At 16, a red
    // of 180 becomes 176.
    if (depth == 16) {
        *r = 0xF8, *g = 0xFC, *b = 0xF8;
    } else if (depth == 8) {
        *r = 0xE0, *g = 0xE0, *b = 0xC0;
    } else {
        *r = *g = *b = 0xFF;
    }
}

RgbPicture atPrecision(const RgbPicture& picture, int depth)
{
    int mask[3];
    precision(depth, &mask[0], &mask[1], &mask[2]);
    RgbPicture out = picture;
    // Bytes run R, G, B without row padding, so i % 3 is the channel.
    for (std::size_t i = 0; i < out.rgb.size(); ++i) out.rgb[i] &= mask[i % 3];
    return out;
}

} // namespace

std::vector<TextAt> progressScreenTexts(const std::string& label)
{
    return {creditLine, {102, 45, 14, 5, label}};
}

std::vector<TextAt> resultScreenTexts(const std::string& value, const std::string& verdict, int verdictX)
{
    return {
        {76, 35, 14, 5, "coefficient"},
        {98, 55, 14, 5, value},
        {verdictX, 85, 14, 5, verdict},
        creditLine,
    };
}

RgbPicture expectedScreen(const std::vector<TextAt>& texts)
{
    ClearDrawTarget();
    drawThumbnail(magnitudes1, 5);
    drawThumbnail(magnitudes2, 156);
    for (const TextAt& t : texts) drawText(t);
    RgbPicture picture = readBackBuffer();
    ClearDrawTarget();
    return picture;
}

std::vector<RgbPicture> expectedRunScreens(const std::string& folder)
{
    char here[4096];
    EXPECT_TRUE(getcwd(here, sizeof here));
    // prepareGrids takes no path, so the working directory selects the pictures; it is put back
    // once the coefficient is known. A failed EXPECT is recorded but does not stop the function.
    EXPECT_EQ(chdir(folder.c_str()), 0);
    Refusals refusals;
    EXPECT_EQ(prepareGrids(refusals), 0) << refusals.lines[0];
    computeCorrelation();
    const double coefficient = findCoefficient();
    EXPECT_EQ(chdir(here), 0);

    char value[32];
    // Only the shown text is rounded: 0.756 is drawn as 0.76, while chooseVerdict gets the full
    // value.
    std::snprintf(value, sizeof value, "%.2f", coefficient);
    const Verdict& verdict = chooseVerdict(coefficient);
    std::vector<RgbPicture> screens;
    // Indexes 0 to 3 are the progress screens and 4 is the result.
    for (const char* label : {"0/3", "1/3", "2/3", "3/3"}) screens.push_back(expectedScreen(progressScreenTexts(label)));
    screens.push_back(expectedScreen(resultScreenTexts(value, verdict.text, verdict.x)));
    return screens;
}

Box textBox(const TextAt& text)
{
    ClearDrawTarget();
    drawText(text);
    const RgbPicture picture = readBackBuffer();
    ClearDrawTarget();
    // -1 marks an edge not found yet, so a text that lights no pixel returns -1 on all four sides.
    Box box{-1, -1, -1, -1};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = &picture.rgb[(y * picture.width + x) * 3];
            if (!p[0] && !p[1] && !p[2]) continue;
            if (box.left < 0 || x < box.left) box.left = x;
            if (box.right < x) box.right = x;
            // Rows are scanned downwards, so the first lit row is the top and the last one the
            // bottom. Edges are inclusive: lit columns 45 to 50 are 6 pixels wide.
            if (box.top < 0) box.top = y;
            box.bottom = y;
        }
    }
    return box;
}

::testing::AssertionResult presentedAs(const RgbPicture& expected, const RgbPicture& seen, int depth)
{
    // Both sides are masked, so a reported difference shows the reduced colours.
    return samePixels(atPrecision(expected, depth), atPrecision(seen, depth));
}

bool looksLike(const RgbPicture& expected, const RgbPicture& seen, int depth)
{
    // The sizes must be compared as well, because a 2x3 and a 3x2 picture both hold 18 bytes.
    return expected.width == seen.width && expected.height == seen.height
        && atPrecision(expected, depth).rgb == atPrecision(seen, depth).rgb;
}
