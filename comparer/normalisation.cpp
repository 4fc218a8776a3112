#include "comparer/intake.h"

namespace {

// Each term of a window sum or an energy is scaled by this twice, one after the other.
constexpr double termScale = 1.0 / 256.0;

// The brightness window: rows 128..191, columns 64..191.
constexpr int windowTop = 128;
constexpr int windowBottom = 191;
constexpr int windowLeft = 64;
constexpr int windowRight = 191;

} // namespace

double windowSum(const Grid& grid)
{
    double sum = 0.0;
    for (int y = windowTop; y <= windowBottom; ++y) {
        for (int x = windowLeft; x <= windowRight; ++x) {
            sum += grid[y * gridSide + x] * termScale * termScale;
        }
    }
    return sum;
}

// The darker grid in the window (picture 1 on a tie) is brought up to the other's
// window sum and clamped at the brightest magnitude a pixel can have.
void equaliseBrightness()
{
    double* grid = magnitudes2;
    double own = windowSum2;
    double other = windowSum1;
    if (windowSum1 <= windowSum2) {
        grid = magnitudes1;
        own = windowSum1;
        other = windowSum2;
    }
    // A black window gives no ratio to scale by: dividing by it would turn the grid
    // into infinities and NaNs and score even two equal pictures as unrelated.
    if (own == 0.0) {
        return;
    }
    for (int i = 0; i < gridSize; ++i) {
        const double scaled = (grid[i] / own) * other;
        grid[i] = scaled >= clampMagnitude ? clampMagnitude : scaled;
    }
}

namespace {

// Means over the whole grid, column by column, each element divided by W, then by H.
template <typename Divide>
void sumMeans(Divide divide, double& mean1, double& mean2)
{
    mean1 = 0.0;
    mean2 = 0.0;
    for (int x = 0; x < gridSide; ++x) {
        for (int y = 0; y < gridSide; ++y) {
            const int i = y * gridSide + x;
            mean1 += divide(magnitudes1[i]);
            mean2 += divide(magnitudes2[i]);
        }
    }
}

} // namespace

void centreGrids(int width, int height, double& mean1, double& mean2)
{
    if (width == gridSide && height == gridSide) {
        // Dividing by a power of two is exact scaling, so the compiler's multiplication
        // by 1/256 gives the very same doubles as the division, at a fraction of its cost.
        sumMeans([](double v) { return v / 256.0 / 256.0; }, mean1, mean2);
    } else {
        const double w = width;
        const double h = height;
        sumMeans([w, h](double v) { return v / w / h; }, mean1, mean2);
    }
    for (int i = 0; i < gridSize; ++i) {
        spectrum1Re[i] = magnitudes1[i] - mean1;
        spectrum2Re[i] = magnitudes2[i] - mean2;
    }
}

// Started at the mean, not at 0: the energy is the mean plus the variance.
double gridEnergy(const Grid& centred, double mean)
{
    double energy = mean;
    for (int x = 0; x < gridSide; ++x) {
        for (int y = 0; y < gridSide; ++y) {
            const double c = centred[y * gridSide + x];
            energy += c * c * termScale * termScale;
        }
    }
    return energy;
}
