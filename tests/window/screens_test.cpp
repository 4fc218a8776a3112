// The screens as the window really shows them, each captured right after it was presented.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comparer/screens.h"
#include "comparer/state.h"
#include "platform/platform.h"
#include "tests/support/screen_frames.h"
#include "tests/support/x_helpers.h"

namespace {

const char* const title = "screens under test";
constexpr int depth = 16;

double greyMagnitude(int k)
{
    const double c = k;
    return std::sqrt(c * c + c * c + c * c);
}

class ScreensTest : public ::testing::Test {
protected:
    xhelpers::XSession x;
    xhelpers::WindowId window = 0;

    void SetUp() override
    {
        SetWindowCaption(title);
        SetScreenMode(frameWidth, frameHeight, depth, 60);
        SetAllowSecondInstance(1);
        ASSERT_EQ(InitLibrary(), 0);
        SetDrawTarget(-2);
        window = x.findWindow(title);
        ASSERT_NE(window, 0u);
        // Two different pictures, so that a swapped or misplaced thumbnail shows.
        for (int i = 0; i < gridSize; ++i) {
            magnitudes1[i] = greyMagnitude((i % 256 + i / 256) / 2);
            magnitudes2[i] = greyMagnitude(255 - (i / 256));
        }
    }
    void TearDown() override { EndLibrary(); }

    RgbPicture shown()
    {
        x.sync();
        xhelpers::RgbImage image;
        EXPECT_TRUE(x.readClientArea(window, &image));
        RgbPicture picture;
        picture.width = image.width;
        picture.height = image.height;
        picture.rgb = image.rgb;
        return picture;
    }
};

TEST_F(ScreensTest, EachProgressScreenShowsItsCountAndNothingOfThePrevious)
{
    const char* const labels[] = {"0/3", "1/3", "2/3", "3/3"};
    // Worked out first: drawing them uses the back buffer, which must hold only what
    // the screens leave in it.
    std::vector<RgbPicture> expected;
    for (const char* label : labels) expected.push_back(expectedScreen(progressScreenTexts(label)));
    for (int i = 0; i < 4; ++i) {
        drawProgressScreen(labels[i], 0);
        EXPECT_TRUE(presentedAs(expected[i], shown(), depth)) << labels[i];
    }
    // The comparison can tell the counts and the styles apart.
    EXPECT_FALSE(looksLike(expectedScreen(progressScreenTexts("0/3")), expectedScreen(progressScreenTexts("1/3")), depth));
    EXPECT_FALSE(looksLike(expectedScreen(progressScreenTexts("0/3")),
                           expectedScreen({progressScreenTexts("0/3")[0], {102, 45, 10, 1, "0/3"}}), depth));
}

struct ResultCase {
    double coefficient;
    const char* value;
    const char* verdict;
    int verdictX;
};

const ResultCase resultCases[] = {
    {0.974, "0.97", "(IDENTICAL)", 75},
    {1.0, "1.00", "(IDENTICAL)", 75},
    {0.6996, "0.70", "(indistinguishable)", 45},
    {0.5496, "0.55", "(resemble (to some degree))", 20},
    {0.4996, "0.50", "(not resemble)", 66},
    {0.4496, "0.45", "(completely different)", 37},
    {0.0, "0.00", "(completely different)", 37},
};

TEST_F(ScreensTest, TheResultScreenShowsTheValueAndTheVerdictInTheLargeStyle)
{
    std::vector<RgbPicture> expected;
    for (const ResultCase& c : resultCases) expected.push_back(expectedScreen(resultScreenTexts(c.value, c.verdict, c.verdictX)));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The "3/3" screen before it leaves the large style set, as in a run.
        drawProgressScreen("3/3", 0);
        drawResultScreen(resultCases[i].coefficient);
        EXPECT_TRUE(presentedAs(expected[i], shown(), depth)) << resultCases[i].coefficient;
    }
}

bool overlap(const Box& a, const Box& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Every text lies in its cell (advance half the size, cell height the size), inside the
// drawing area, and touches no other text and no thumbnail of its screen.
TEST_F(ScreensTest, NoTextOverlapsAnotherOrAThumbnail)
{
    std::vector<std::vector<TextAt>> screens;
    for (const char* label : {"0/3", "1/3", "2/3", "3/3"}) screens.push_back(progressScreenTexts(label));
    for (const ResultCase& c : resultCases) screens.push_back(resultScreenTexts("0.97", c.verdict, c.verdictX));
    for (const std::vector<TextAt>& texts : screens) {
        std::vector<Box> boxes{{5, 5, 69, 69}, {156, 5, 220, 69}};
        for (const TextAt& t : texts) {
            const Box box = textBox(t);
            const int cellRight = t.x + static_cast<int>(t.text.size()) * t.size / 2 - 1;
            ASSERT_GE(box.left, 0) << t.text << " draws nothing";
            EXPECT_TRUE(box.left >= t.x && box.right <= cellRight && box.top >= t.y && box.bottom < t.y + t.size)
                << t.text << " leaves its cells: " << box.left << "," << box.top << " to " << box.right << ","
                << box.bottom;
            EXPECT_TRUE(box.right < frameWidth && box.bottom < frameHeight) << t.text;
            for (const Box& other : boxes) EXPECT_FALSE(overlap(box, other)) << t.text;
            boxes.push_back(box);
        }
    }
}

} // namespace
