/*
 * Checks the cyclic correlation surface of two 256 x 256 pictures and the coefficient taken from
 * it. Pictures made from fixed seeds or plain values are copied into the static grids, centred and
 * measured, and computeCorrelation then fills the surface that the tests read. Expected values
 * come from separate FFT passes, a direct sum in long double, or arithmetic simple enough to do by
 * hand. The state is shared by the whole process, so loading clears it first, and values needed
 * after another correlation must be saved beforehand.
 */
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "comparer/correlation.h"
#include "comparer/intake.h"
#include "comparer/verdict.h"
#include "tests/unit/comparison_helpers.h"

namespace {

using Picture = std::vector<double>; // 256 x 256 magnitudes, row-major

// Reads the grid as if it repeated in both directions. The side is added before the remainder
// because C++ keeps a negative sign: row -3 becomes 253, and row 258 becomes 2. Coordinates must
// not go below -gridSide.
double at(const double* grid, int y, int x)
{
    return grid[((y + gridSide) % gridSide) * gridSide + (x + gridSide) % gridSide];
}

Picture randomPicture(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0.0, clampMagnitude);
    Picture picture(gridSize);
    for (double& v : picture) {
        v = value(random);
    }
    return picture;
}

// Picture 1 is `picture` moved cyclically down dy rows and right dx columns.
Picture shifted(const Picture& picture, int dy, int dx)
{
    Picture moved(gridSize);
    for (int y = 0; y < gridSide; ++y) {
        for (int x = 0; x < gridSide; ++x) {
            // Reading from (y - dy, x - dx) moves the content down and right: the value at (0, 0)
            // lands at (dy, dx).
            moved[y * gridSide + x] = at(picture.data(), y - dy, x - dx);
        }
    }
    return moved;
}

// Centres and measures the two pictures as the intake does, without the brightness step.
void centreAndMeasure(const Picture& first, const Picture& second)
{
    // Clearing also zeroes the energies, so it has to precede the measuring. The means come from
    // centreGrids, so that call has to precede gridEnergy.
    clearComparisonState();
    std::copy(first.begin(), first.end(), magnitudes1);
    std::copy(second.begin(), second.end(), magnitudes2);
    double mean1 = 0.0, mean2 = 0.0;
    centreGrids(gridSide, gridSide, mean1, mean2);
    energy1 = gridEnergy(spectrum1Re, mean1);
    energy2 = gridEnergy(spectrum2Re, mean2);
}

void correlate(const Picture& first, const Picture& second)
{
    centreAndMeasure(first, second);
    computeCorrelation();
}

// The strict comparison keeps the lowest index when values tie.
int indexOfLargest(const double* grid)
{
    int largest = 0;
    for (int i = 1; i < gridSize; ++i) {
        if (grid[i] > grid[largest]) {
            largest = i;
        }
    }
    return largest;
}

// The order of the passes and where the scaling falls decide the last bits: rows then
// columns forward, columns then rows inverse, each value of the last pass divided by
// sqrt(energy2 x energy1) (with energies 2 and 3 neither a reciprocal nor
// sqrt(energy1) x sqrt(energy2) gives the same doubles).
TEST(Correlation, PassesRunInTheirOrderWithTheScalingWhereItFalls)
{
    // atan(1) is a quarter of pi, so this is -2 pi / 256, the forward angle step for 256 points.
    const double step = std::atan(1.0) * (-8.0) * (1.0 / 256.0);
    const Picture picture = randomPicture(10);
    std::vector<double> re(picture), im(gridSize, 0.0);
    double lineRe[gridSide], lineIm[gridSide];
    auto pass = [&](bool rows, double angleStep, auto writeBack) {
        for (int line = 0; line < gridSide; ++line) {
            for (int k = 0; k < gridSide; ++k) {
                const int i = rows ? line * gridSide + k : k * gridSide + line;
                lineRe[k] = re[i];
                lineIm[k] = im[i];
            }
            fft256(lineRe, lineIm, angleStep);
            for (int k = 0; k < gridSide; ++k) {
                const int i = rows ? line * gridSide + k : k * gridSide + line;
                re[i] = writeBack(lineRe[k]);
                im[i] = writeBack(lineIm[k]);
            }
        }
    };
    // Scaling by 1/256 in both forward passes makes 1/65536 in all. The factor is a power of two,
    // so ordinary values lose no bits to it.
    const auto scaled = [](double v) { return v * (1.0 / 256.0); };
    pass(true, step, scaled);
    pass(false, step, scaled);

    clearComparisonState();
    std::copy(picture.begin(), picture.end(), spectrum1Re);
    std::fill(spectrum1Im, spectrum1Im + gridSize, 99.0); // never read
    transformForward2d(spectrum1, step);
    for (int i = 0; i < gridSize; ++i) {
        ASSERT_EQ(spectrum1Re[i], re[i]) << i;
        ASSERT_EQ(spectrum1Im[i], im[i]) << i;
    }

    const double normaliser = std::sqrt(3.0 * 2.0);
    pass(false, -step, [](double v) { return v; });
    pass(true, -step, [normaliser](double v) { return v / normaliser; });
    // The forward result has just matched re and im bit for bit, so both inverse transforms start
    // from the same doubles.
    std::copy(spectrum1Re, spectrum1Re + gridSize, correlationRe);
    std::copy(spectrum1Im, spectrum1Im + gridSize, correlationIm);
    energy1 = 2.0;
    energy2 = 3.0;
    transformInverse2d(correlation, -step);
    for (int i = 0; i < gridSize; ++i) {
        ASSERT_EQ(correlationRe[i], re[i]) << i;
        ASSERT_EQ(correlationIm[i], im[i]) << i;
    }
}

TEST(Correlation, HalvesOf70And130GivePlusAndMinusPointNine)
{
    Picture picture(gridSize);
    for (int i = 0; i < gridSize; ++i) {
        // The mean is 100, so the centred values are -30 and +30. Unmoved, each product is 900;
        // moved by 128 rows, each is -900.
        picture[i] = i < gridSize / 2 ? 70.0 : 130.0;
    }
    correlate(picture, picture);
    // m = 100, S = 900: 900 / 1000 unmoved, its negative half a picture down.
    for (int x = 0; x < gridSide; ++x) {
        // The rows are uniform, so a sideways move changes nothing and the whole row of the
        // surface holds one value.
        EXPECT_NEAR(correlationRe[x], 0.9, 1e-12) << x;
        EXPECT_NEAR(correlationRe[128 * gridSide + x], -0.9, 1e-12) << x;
    }
    EXPECT_NEAR(findCoefficient(), 0.9, 1e-12);
}

TEST(Correlation, IdenticalPicturesPeakUnmovedAtTheirSelfScore)
{
    const Picture picture = randomPicture(1);
    correlate(picture, picture);
    const double unmoved = correlationRe[0];
    EXPECT_NEAR(unmoved, selfScore(picture), 1e-12);
    EXPECT_LT(unmoved, 1.0);
    EXPECT_EQ(indexOfLargest(correlationRe), 0);
    // Compared exactly: the coefficient has to be the peak value itself, with no further rounding.
    EXPECT_EQ(findCoefficient(), unmoved);

    // Both pictures are centred, so the surface adds up to zero; it is real.
    double sum = 0.0;
    for (int i = 0; i < gridSize; ++i) {
        sum += correlationRe[i];
        ASSERT_NEAR(correlationIm[i], 0.0, 1e-12) << i;
    }
    EXPECT_NEAR(sum, 0.0, 1e-9);
}

// The surface against the correlation summed directly, at a few shifts: this fixes
// which picture is moved and in which direction.
TEST(Correlation, MatchesTheDirectSumAtEveryKindOfShift)
{
    const Picture first = randomPicture(2);
    const Picture second = randomPicture(3);
    correlate(first, second);
    long double mean1 = 0, mean2 = 0;
    for (int i = 0; i < gridSize; ++i) {
        mean1 += first[i];
        mean2 += second[i];
    }
    mean1 /= gridSize;
    mean2 /= gridSize;
    // The energies are the ones correlate() left in the shared state, so they belong to this pair
    // of pictures.
    const long double normaliser = std::sqrt(static_cast<long double>(energy1) * energy2);
    // Covers no move, a small one, 255 (the same as one step back), half the height, and mixed
    // distances.
    const int shifts[][2] = {{0, 0}, {3, 5}, {0, 255}, {255, 0}, {128, 77}, {200, 31}};
    for (const auto& shift : shifts) {
        const int dy = shift[0], dx = shift[1];
        long double sum = 0;
        for (int y = 0; y < gridSide; ++y) {
            for (int x = 0; x < gridSide; ++x) {
                // Picture 1 is read ahead by the shift while picture 2 stays put. Swapping the
                // roles would mirror the surface.
                sum += (at(first.data(), y + dy, x + dx) - mean1) * (second[y * gridSide + x] - mean2);
            }
        }
        const double expected = static_cast<double>(sum / gridSize / normaliser);
        EXPECT_NEAR(correlationRe[dy * gridSide + dx], expected, 1e-12) << dy << ", " << dx;
    }
}

TEST(Correlation, ShiftedCopyPeaksAtItsShift)
{
    const Picture second = randomPicture(4);
    correlate(second, second);
    const double selfUnmoved = correlationRe[0];

    // A cyclic move keeps the values and so the mean and energy. Only the place of the peak
    // changes, to index 3 * 256 + 5 = 773, not its height.
    correlate(shifted(second, 3, 5), second);
    EXPECT_EQ(indexOfLargest(correlationRe), 3 * gridSide + 5);
    EXPECT_NEAR(correlationRe[3 * gridSide + 5], selfUnmoved, 1e-12);
    EXPECT_NEAR(findCoefficient(), selfUnmoved, 1e-12);
}

TEST(Correlation, SwappingThePicturesMirrorsTheSurface)
{
    const Picture first = randomPicture(5);
    const Picture second = shifted(randomPicture(6), 10, 20);
    correlate(first, second);
    // Copied out because the second correlation overwrites the grid.
    const Picture forward(correlationRe, correlationRe + gridSize);
    const double forwardCoefficient = findCoefficient();

    correlate(second, first);
    for (int dy = 0; dy < gridSide; ++dy) {
        for (int dx = 0; dx < gridSide; ++dx) {
            // The value at shift (10, 20) must reappear at (-10, -20), which wraps to (246, 236).
            ASSERT_NEAR(at(correlationRe, -dy, -dx), forward[dy * gridSide + dx], 1e-12) << dy << ", " << dx;
        }
    }
    EXPECT_NEAR(findCoefficient(), forwardCoefficient, 1e-12);
}

TEST(Correlation, UniformPictureGivesAFlatZeroSurface)
{
    // Centring leaves nothing but rounding, while the mean keeps the energy above zero, so the
    // surface is 0 rather than 0 / 0.
    const Picture uniform(gridSize, 123.456);
    correlate(uniform, randomPicture(7));
    for (int i = 0; i < gridSize; ++i) {
        ASSERT_NEAR(correlationRe[i], 0.0, 1e-12) << i;
    }
}

TEST(Correlation, NanAnywhereMakesEverythingNan)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        int pictureWithNan; // 0: none
        bool nanEnergy;
    };
    const Case cases[] = {{"NaN in picture 1", 1, false}, {"NaN in picture 2", 2, false}, {"NaN energy", 0, true}};
    for (const Case& c : cases) {
        // Reloaded for each case, so that a NaN from the case before cannot remain. The new one
        // goes in after centring and measuring and thus reaches only the transforms or the final
        // division.
        centreAndMeasure(randomPicture(8), randomPicture(9));
        if (c.pictureWithNan == 1) {
            spectrum1Re[12345] = nan;
        }
        if (c.pictureWithNan == 2) {
            spectrum2Re[54321] = nan;
        }
        if (c.nanEnergy) {
            energy2 = nan;
        }
        computeCorrelation();
        // Each output of a transform depends on every input, so a single NaN cell has to spread
        // over the whole surface, in both parts.
        for (int i = 0; i < gridSize; ++i) {
            ASSERT_TRUE(std::isnan(correlationRe[i])) << c.what << " at " << i;
            ASSERT_TRUE(std::isnan(correlationIm[i])) << c.what << " at " << i;
        }
        // A surface of NaN has to read as exactly 0, so that the verdict is chosen from a number.
        EXPECT_EQ(findCoefficient(), 0.0) << c.what;
        EXPECT_STREQ(chooseVerdict(findCoefficient()).text, "(completely different)") << c.what;
    }
}

} // namespace
