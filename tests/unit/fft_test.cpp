/*
 * Checks fft256, which transforms 256 complex values in place, with the direction set by the sign
 * of the angle step. Impulses, constants and alternating signs must come out exactly, for any
 * step, while random lines are compared with a directly summed transform within a tolerance.
 * Neither direction scales its result, so going forward and back multiplies the input by 256.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "comparer/correlation.h"

namespace {

constexpr int n = 256;
// Equals -2 pi / 256. It has to stay above inverseStep and anySteps, which are initialised from it
// in order of definition.
const double forwardStep = std::atan(1.0) * (-8.0) * (1.0 / 256.0);
const double inverseStep = -forwardStep;

// Starts as all zeros, so a test sets only the entries it needs.
struct Line {
    double re[n] = {};
    double im[n] = {};
};

// The transform summed term by term in long double, with each angle reduced exactly.
void directDft(const Line& in, double sign, long double* outRe, long double* outIm)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 0; k < n; ++k) {
        long double sumRe = 0, sumIm = 0;
        for (int m = 0; m < n; ++m) {
            // Whole turns are removed in integers before pi comes in. For m = 200 and k = 3 the
            // product 600 leaves 88, an angle of 88/256 of a turn. The product is at most 65025,
            // so it fits an int.
            const long double angle = sign * 2 * pi * ((m * k) % n) / n;
            const long double c = cosl(angle), s = sinl(angle);
            sumRe += in.re[m] * c - in.im[m] * s;
            sumIm += in.re[m] * s + in.im[m] * c;
        }
        outRe[k] = sumRe;
        outIm[k] = sumIm;
    }
}

// A complex line draws two numbers per entry and a real one draws one, so the same seed gives
// different real parts in the two modes.
Line randomLine(unsigned seed, bool real)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Line line;
    for (int k = 0; k < n; ++k) {
        line.re[k] = value(random);
        line.im[k] = real ? 0.0 : value(random);
    }
    return line;
}

// The transform's exact results hold for any step, not only the two the program uses.
const double anySteps[] = {forwardStep, inverseStep, 0.3, -1.7, 0.0};

TEST(Fft256, ImpulseAtZeroGivesOnesExactly)
{
    for (double step : anySteps) {
        Line line;
        line.re[0] = 1.0;
        // The only nonzero input sits at index 0, where the angle is zero for every output, so the
        // step cannot matter.
        fft256(line.re, line.im, step);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(line.re[k], 1.0) << "step " << step << " k " << k;
            ASSERT_EQ(line.im[k], 0.0) << "step " << step << " k " << k;
        }
    }
}

TEST(Fft256, ConstantGivesDcOnlyExactly)
{
    for (double step : anySteps) {
        for (double a : {1.0, -3.25, 441.6729559300637, 1e-300}) {
            Line line;
            for (double& v : line.re) {
                v = a;
            }
            fft256(line.re, line.im, step);
            // Adding equal values only doubles them, and 256 is a power of two, so the sum is
            // exact. The other outputs are differences of equal values and vanish.
            ASSERT_EQ(line.re[0], 256.0 * a) << "step " << step << " a " << a;
            for (int k = 0; k < n; ++k) {
                if (k > 0) {
                    ASSERT_EQ(line.re[k], 0.0) << "step " << step << " a " << a << " k " << k;
                }
                ASSERT_EQ(line.im[k], 0.0) << "step " << step << " a " << a << " k " << k;
            }
        }
    }
}

TEST(Fft256, AlternatingGivesNyquistOnlyExactly)
{
    for (double step : anySteps) {
        Line line;
        for (int k = 0; k < n; ++k) {
            // Alternating signs are a wave of 128 periods in 256 points, so everything gathers in
            // output 128.
            line.re[k] = k % 2 == 0 ? 1.0 : -1.0;
        }
        fft256(line.re, line.im, step);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(line.re[k], k == 128 ? 256.0 : 0.0) << "step " << step << " k " << k;
            ASSERT_EQ(line.im[k], 0.0) << "step " << step << " k " << k;
        }
    }
}

TEST(Fft256, ImpulseAtOneGivesTheKernel)
{
    Line line;
    line.re[1] = 1.0;
    fft256(line.re, line.im, forwardStep);
    const double pi = 4.0 * std::atan(1.0);
    for (int k = 0; k < n; ++k) {
        // Output k is the kernel at angle -2 pi k / 256: at k = 64 the real part is about 0 and
        // the imaginary part about -1. This fixes the sign of the forward direction.
        EXPECT_NEAR(line.re[k], std::cos(2 * pi * k / n), 1e-14) << k;
        EXPECT_NEAR(line.im[k], -std::sin(2 * pi * k / n), 1e-14) << k;
    }
}

// Within 1e-14 of the largest output magnitude, both directions, real and complex input.
TEST(Fft256, MatchesTheDirectSum)
{
    struct Case {
        double step;
        double sign;
        unsigned seed;
        bool real;
    };
    const Case cases[] = {
        {forwardStep, -1, 1, false},
        {inverseStep, +1, 2, false},
        {forwardStep, -1, 3, true},
        {inverseStep, +1, 4, true},
    };
    for (const Case& c : cases) {
        const Line input = randomLine(c.seed, c.real);
        long double expectRe[n], expectIm[n];
        directDft(input, c.sign, expectRe, expectIm);
        Line line = input;
        fft256(line.re, line.im, c.step);
        long double largest = 0;
        for (int k = 0; k < n; ++k) {
            largest = std::max(largest, std::hypot(expectRe[k], expectIm[k]));
        }
        // The allowance follows the largest output, because rounding errors scale with the whole
        // line: a largest magnitude of 20 allows 2e-13, even for outputs near zero.
        const double tolerance = static_cast<double>(1e-14L * largest);
        for (int k = 0; k < n; ++k) {
            ASSERT_NEAR(line.re[k], static_cast<double>(expectRe[k]), tolerance) << "seed " << c.seed << " k " << k;
            ASSERT_NEAR(line.im[k], static_cast<double>(expectIm[k]), tolerance) << "seed " << c.seed << " k " << k;
        }
        if (c.real) {
            // A real input has a Hermitian spectrum, with exactly real DC and Nyquist terms.
            EXPECT_EQ(line.im[0], 0.0);
            EXPECT_EQ(line.im[128], 0.0);
            for (int k = 1; k < n; ++k) {
                // Output 1 pairs with 255 and output 128 with itself; the pairs must be complex
                // conjugates.
                EXPECT_NEAR(line.re[n - k], line.re[k], tolerance);
                EXPECT_NEAR(line.im[n - k], -line.im[k], tolerance);
            }
        }
    }
}

TEST(Fft256, ForwardThenInverseGives256TimesTheInput)
{
    const Line input = randomLine(7, false);
    Line line = input;
    fft256(line.re, line.im, forwardStep);
    fft256(line.re, line.im, inverseStep);
    for (int k = 0; k < n; ++k) {
        // The tolerance is absolute, and the expected values reach up to 256 in size because the
        // inputs lie between -1 and 1.
        EXPECT_NEAR(line.re[k], 256.0 * input.re[k], 1e-12) << k;
        EXPECT_NEAR(line.im[k], 256.0 * input.im[k], 1e-12) << k;
    }
}

} // namespace
