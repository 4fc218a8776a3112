#include "comparer/thumbnail.h"

#include <cmath>

#include "platform/platform.h"

namespace {

constexpr int sampleStep = 4;

// The quotient truncated toward zero. A NaN (or anything outside int range) has no
// grey level, and converting it would be undefined: it is drawn black.
int greyLevel(double quotient)
{
    if (!(quotient > -2147483649.0 && quotient < 2147483648.0)) return 0;
    return static_cast<int>(quotient);
}

} // namespace

void drawThumbnail(const Grid& grid, int x0)
{
    const double divisor = std::sqrt(3.0);
    for (int i = 0; i < gridSide; i += sampleStep) {
        for (int j = 0; j < gridSide; j += sampleStep) {
            const int g = greyLevel(grid[i * gridSide + j] / divisor);
            const unsigned int colour = MakeColor(g, g, g);
            const int x = x0 + j / sampleStep;
            const int y = thumbnailTop + i / sampleStep;
            DrawRect(x, y, x + 2, y + 2, colour, 1);
        }
    }
}
