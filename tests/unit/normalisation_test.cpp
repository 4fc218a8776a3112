#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "comparer/correlation.h"
#include "comparer/intake.h"
#include "comparer/verdict.h"
#include "tests/unit/comparison_helpers.h"

namespace {

bool inWindow(int y, int x)
{
    return y >= 128 && y <= 191 && x >= 64 && x <= 191;
}

void fillRandom(double* grid, unsigned seed, double top)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0.0, top);
    for (int i = 0; i < gridSize; ++i) {
        grid[i] = value(random);
    }
}

TEST(Normalisation, ClampIsTheMagnitudeOfWhite)
{
    EXPECT_EQ(clampMagnitude, std::sqrt(195075.0));
    EXPECT_EQ(clampMagnitude, 441.6729559300637);
}

TEST(Normalisation, WindowSumCoversRows128To191AndColumns64To191)
{
    struct Case {
        int y, x;
        bool counted;
    };
    const Case cases[] = {
        {128, 64, true},  {128, 191, true}, {191, 64, true},  {191, 191, true}, {160, 100, true},
        {127, 64, false}, {192, 191, false}, {150, 63, false}, {150, 192, false}, {0, 0, false},
    };
    for (const Case& c : cases) {
        clearComparisonState();
        magnitudes1[c.y * gridSide + c.x] = 300.0;
        EXPECT_EQ(windowSum(magnitudes1), c.counted ? 300.0 / 65536.0 : 0.0) << c.y << ", " << c.x;
    }

    // Full window of white: 8192 magnitudes over 65536.
    clearComparisonState();
    for (int y = 0; y < gridSide; ++y) {
        for (int x = 0; x < gridSide; ++x) {
            magnitudes1[y * gridSide + x] = inWindow(y, x) ? clampMagnitude : 7.0;
        }
    }
    EXPECT_NEAR(windowSum(magnitudes1), clampMagnitude / 8.0, 1e-10);
}

struct Sums {
    double first, second;
};

// Runs equaliseBrightness on two random grids with the given window sums; reports
// whether each grid came through exactly as it went in, and checks the one rescaled.
void checkEqualisation(Sums sums, int expectRescaled)
{
    clearComparisonState();
    fillRandom(magnitudes1, 1, clampMagnitude);
    fillRandom(magnitudes2, 2, clampMagnitude);
    const std::vector<double> before1(magnitudes1, magnitudes1 + gridSize);
    const std::vector<double> before2(magnitudes2, magnitudes2 + gridSize);
    windowSum1 = sums.first;
    windowSum2 = sums.second;
    equaliseBrightness();
    const double own = expectRescaled == 1 ? sums.first : sums.second;
    const double other = expectRescaled == 1 ? sums.second : sums.first;
    for (int i = 0; i < gridSize; ++i) {
        double expect1 = before1[i], expect2 = before2[i];
        double& rescaled = expectRescaled == 1 ? expect1 : expect2;
        if (expectRescaled != 0) {
            rescaled = std::fmin((rescaled / own) * other, clampMagnitude);
        }
        ASSERT_EQ(magnitudes1[i], expect1) << "sums " << sums.first << ", " << sums.second << " at " << i;
        ASSERT_EQ(magnitudes2[i], expect2) << "sums " << sums.first << ", " << sums.second << " at " << i;
    }
}

TEST(Normalisation, TheDarkerWindowIsRescaledPictureOneOnATie)
{
    struct Case {
        Sums sums;
        int rescaled; // 0: neither
    };
    const Case cases[] = {
        {{1.5, 1.5}, 1},     // a tie: picture 1, by (v / own) x other, maybe its last bit
        {{1.0, 1.7}, 1},     // picture 1 darker: brought up and clamped
        {{1.7, 1.0}, 2},     // picture 2 darker
        {{0.0, 1.7}, 0},     // a black window gives no ratio: neither grid is touched
        {{1.7, 0.0}, 0},
        {{0.0, 0.0}, 0},
    };
    for (const Case& c : cases) {
        checkEqualisation(c.sums, c.rescaled);
    }
}

TEST(Normalisation, ScaledValuesAtOrAboveTheClampBecomeTheClamp)
{
    clearComparisonState();
    windowSum1 = 1.0;
    windowSum2 = 2.0; // doubles exactly
    const double below = std::nextafter(clampMagnitude, 0.0);
    const double values[] = {clampMagnitude / 2, below / 2, 300.0, 10.0};
    const double expected[] = {clampMagnitude, below, clampMagnitude, 20.0};
    for (int k = 0; k < 4; ++k) {
        magnitudes1[k] = values[k];
    }
    equaliseBrightness();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(magnitudes1[k], expected[k]) << values[k];
    }
}

TEST(Normalisation, MeansDivideByTheSecondPicturesSizeAndEnergyStartsAtTheMean)
{
    // Halves of 70 and 130: mean 100 and centred values of +-30, all exact.
    clearComparisonState();
    for (int i = 0; i < gridSize; ++i) {
        magnitudes1[i] = i < gridSize / 2 ? 70.0 : 130.0;
        magnitudes2[i] = 200.0;
    }
    double mean1 = -1.0, mean2 = -1.0;
    centreGrids(gridSide, gridSide, mean1, mean2);
    EXPECT_EQ(mean1, 100.0);
    EXPECT_EQ(mean2, 200.0);
    for (int i = 0; i < gridSize; ++i) {
        ASSERT_EQ(spectrum1Re[i], i < gridSize / 2 ? -30.0 : 30.0) << i;
        ASSERT_EQ(spectrum2Re[i], 0.0) << i;
    }
    EXPECT_EQ(magnitudes1[0], 70.0); // the magnitudes stay uncentred
    EXPECT_EQ(gridEnergy(spectrum1Re, mean1), 1000.0); // mean 100 plus variance 900
    EXPECT_EQ(gridEnergy(spectrum2Re, mean2), 200.0);  // a flat picture: its mean, not 0

    // Other sizes: every element of the whole grid over the given W and H.
    centreGrids(128, 64, mean1, mean2);
    EXPECT_EQ(mean1, 100.0 * 8.0);
    EXPECT_EQ(mean2, 200.0 * 8.0);
}

TEST(Normalisation, RandomGridsMeanAndEnergyAgreeWithLongDouble)
{
    clearComparisonState();
    fillRandom(magnitudes1, 3, clampMagnitude);
    fillRandom(magnitudes2, 4, 50.0);
    double mean1 = 0.0, mean2 = 0.0;
    centreGrids(gridSide, gridSide, mean1, mean2);
    long double sum = 0, squares = 0;
    for (int i = 0; i < gridSize; ++i) {
        sum += magnitudes1[i];
    }
    const long double mean = sum / gridSize;
    for (int i = 0; i < gridSize; ++i) {
        ASSERT_EQ(spectrum1Re[i], magnitudes1[i] - mean1);
        squares += (magnitudes1[i] - mean) * (magnitudes1[i] - mean);
    }
    EXPECT_NEAR(mean1, static_cast<double>(mean), 1e-10);
    // To the bit: column by column, v / W then / H, W and H as the run has them.
    volatile int side = gridSide;
    const double w = side, h = side;
    double literal = 0.0;
    for (int x = 0; x < gridSide; ++x) {
        for (int y = 0; y < gridSide; ++y) {
            literal += magnitudes1[y * gridSide + x] / w / h;
        }
    }
    EXPECT_EQ(mean1, literal);
    EXPECT_NEAR(gridEnergy(spectrum1Re, mean1), static_cast<double>(mean + squares / gridSize), 1e-9);
}

// The same picture twice, its brightness window black: it must score as any identical
// pair does, S / (m + S), not as unrelated pictures.
TEST(Normalisation, IdenticalPicturesWithABlackWindowScoreAsIdenticalPictures)
{
    clearComparisonState();
    fillRandom(magnitudes1, 5, clampMagnitude);
    for (int y = 0; y < gridSide; ++y) {
        for (int x = 0; x < gridSide; ++x) {
            if (inWindow(y, x)) {
                magnitudes1[y * gridSide + x] = 0.0;
            }
        }
    }
    std::copy(magnitudes1, magnitudes1 + gridSize, magnitudes2);
    const std::vector<double> picture(magnitudes1, magnitudes1 + gridSize);

    windowSum1 = windowSum(magnitudes1);
    windowSum2 = windowSum(magnitudes2);
    ASSERT_EQ(windowSum1, 0.0);
    equaliseBrightness();
    double mean1 = 0.0, mean2 = 0.0;
    centreGrids(gridSide, gridSide, mean1, mean2);
    energy1 = gridEnergy(spectrum1Re, mean1);
    energy2 = gridEnergy(spectrum2Re, mean2);
    computeCorrelation();
    const double coefficient = findCoefficient();

    for (int i = 0; i < gridSize; ++i) {
        ASSERT_EQ(magnitudes1[i], picture[i]) << i;
        ASSERT_EQ(magnitudes2[i], picture[i]) << i;
    }
    EXPECT_NEAR(coefficient, selfScore(picture), 1e-12);
    EXPECT_EQ(coefficient, correlationRe[0]);
    EXPECT_STRNE(chooseVerdict(coefficient).text, "(completely different)");
}

} // namespace
