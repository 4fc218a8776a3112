/*
 * Checks how the coefficient is found in the correlation values and how a verdict is chosen from
 * it. chooseVerdict is tried at its thresholds, just below them and on special values.
 * findCoefficient reads the global correlationRe, which the fixture clears before each test and
 * the tests then fill by hand. One test passes the result of the search on to chooseVerdict, as a
 * zero with a negative sign must still get the lowest verdict.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "comparer/verdict.h"
#include "tests/unit/comparison_helpers.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

TEST(ChooseVerdict, ThresholdsBelongToTheirOwnRow)
{
    struct Case {
        double coefficient;
        const char* text;
        int x;
    };
    // A threshold belongs to the row it opens, and nextafter gives the closest double beneath it.
    // The choice uses the full value: 0.6996 rounds to 0.70 on screen but is still below 0.7. NaN
    // compares false with every threshold and belongs in the last row.
    const Case cases[] = {
        {infinity, "(IDENTICAL)", 75},
        {1.0, "(IDENTICAL)", 75},
        {0.7, "(IDENTICAL)", 75},
        {0.6996, "(indistinguishable)", 45}, // shown as 0.70
        {0.55, "(indistinguishable)", 45},
        {0.5496, "(resemble (to some degree))", 20}, // shown as 0.55
        {0.5, "(resemble (to some degree))", 20},
        {std::nextafter(0.5, 0.0), "(not resemble)", 66},
        {0.4996, "(not resemble)", 66}, // shown as 0.50
        {0.45, "(not resemble)", 66},
        {std::nextafter(0.45, 0.0), "(completely different)", 37},
        {0.4496, "(completely different)", 37}, // shown as 0.45
        {0.0, "(completely different)", 37},
        {-0.0, "(completely different)", 37},
        {nan, "(completely different)", 37},
    };
    for (const Case& c : cases) {
        const Verdict& verdict = chooseVerdict(c.coefficient);
        EXPECT_STREQ(verdict.text, c.text) << c.coefficient;
        EXPECT_EQ(verdict.x, c.x) << c.coefficient;
    }
}

// The thresholds are the doubles of the decimals, not single-precision values.
TEST(ChooseVerdict, ThresholdsAreDoubles)
{
    // Compared exactly on purpose: 0.7f widened to double is about 0.69999999, which is not equal
    // to 0.7.
    EXPECT_EQ(verdictTable[0].threshold, 0.7);
    EXPECT_EQ(verdictTable[1].threshold, 0.55);
    EXPECT_EQ(verdictTable[2].threshold, 0.5);
    EXPECT_EQ(verdictTable[3].threshold, 0.45);
    EXPECT_STREQ(chooseVerdict(std::nextafter(0.7, 0.0)).text, "(indistinguishable)");
    EXPECT_STREQ(chooseVerdict(static_cast<double>(0.7f)).text, "(indistinguishable)"); // 0.7f lies below
}

class FindCoefficient : public ::testing::Test {
protected:
    void SetUp() override { clearComparisonState(); }
    // Sets all gridSize values, so a test then writes only the few that matter to it.
    static void fill(double v) { std::fill(correlationRe, correlationRe + gridSize, v); }
};

TEST_F(FindCoefficient, NeverBelowZero)
{
    fill(-0.25);
    // The largest value here is just below zero, yet the result must be zero. EXPECT_EQ takes -0.0
    // and 0.0 as equal, so the sign is checked separately.
    correlationRe[100] = -1e-300;
    const double coefficient = findCoefficient();
    EXPECT_EQ(coefficient, 0.0);
    EXPECT_FALSE(std::signbit(coefficient));
}

TEST_F(FindCoefficient, PassesOverNan)
{
    fill(nan);
    EXPECT_EQ(findCoefficient(), 0.0);
    EXPECT_FALSE(std::signbit(findCoefficient()));

    // All other elements are still NaN, so the three numbers have to be found among them, the last
    // at index 65535.
    correlationRe[7] = 0.3;
    correlationRe[9000] = 0.61;
    correlationRe[65535] = -2.0;
    EXPECT_EQ(findCoefficient(), 0.61);

    correlationRe[0] = -1.0; // NaN first, a number, then NaN again: still the largest
    correlationRe[65535] = infinity;
    EXPECT_EQ(findCoefficient(), infinity);
}

TEST_F(FindCoefficient, TakesTheLastOfEqualZerosWithItsSign)
{
    // The -1.0 values lose to zero, while a later zero replaces an earlier one because equal
    // values count as a new largest. So -0.0 at 20 wins over 0.0 at 10, until 0.0 at 30 takes
    // over.
    fill(-1.0);
    correlationRe[10] = 0.0;
    correlationRe[20] = -0.0;
    EXPECT_TRUE(std::signbit(findCoefficient()));
    EXPECT_EQ(findCoefficient(), 0.0);
    EXPECT_STREQ(chooseVerdict(findCoefficient()).text, "(completely different)");

    correlationRe[30] = 0.0;
    EXPECT_FALSE(std::signbit(findCoefficient()));
}

TEST_F(FindCoefficient, SeveralEqualLargestGiveThatValue)
{
    fill(0.1);
    correlationRe[5] = 0.8;
    correlationRe[60000] = 0.8;
    EXPECT_EQ(findCoefficient(), 0.8);
}

} // namespace
