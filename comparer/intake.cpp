#include "comparer/intake.h"

#include <cmath>
#include <cstdio>

#include "platform/platform.h"

namespace {

template <typename... Args>
void refuse(Refusals& refusals, const char* format, Args... args)
{
    if (refusals.count >= 2) {
        return;
    }
    std::snprintf(refusals.lines[refusals.count], refusalLineLength, format, args...);
    ++refusals.count;
}

} // namespace

PictureSize loadMagnitudes(const char* fileName, Grid& grid, Refusals& refusals)
{
    const int handle = LoadPixelImage(fileName);
    if (handle == -1) {
        refuse(refusals, "%s: %s", fileName, GetPixelImageLoadError());
        return {0, 0};
    }
    PictureSize size = {0, 0};
    GetPixelImageSize(handle, &size.width, &size.height);
    if (size.width != gridSide || size.height != gridSide) {
        DeletePixelImage(handle);
        refuse(refusals, "%s: %d x %d pixels; %d x %d expected", fileName, size.width, size.height,
               gridSide, gridSide);
        return size;
    }
    // Column by column, each from the top; row y of the picture is row y of the grid.
    for (int x = 0; x < size.width; ++x) {
        for (int y = 0; y < size.height; ++y) {
            int r = 0, g = 0, b = 0, a = 0;
            ReadImagePixel(handle, x, y, &r, &g, &b, &a);
            const int squares = r * r + g * g + b * b;
            grid[y * size.width + x] = std::sqrt(static_cast<double>(squares));
        }
    }
    DeletePixelImage(handle);
    return size;
}

int prepareGrids(Refusals& refusals)
{
    // Both pictures are tried, so that every fault is told at once.
    const int refusedBefore = refusals.count;
    loadMagnitudes(firstPictureName, magnitudes1, refusals);
    const PictureSize size = loadMagnitudes(secondPictureName, magnitudes2, refusals);
    const int refused = refusals.count - refusedBefore;
    if (refused > 0) {
        return refused;
    }

    windowSum1 = windowSum(magnitudes1);
    windowSum2 = windowSum(magnitudes2);
    equaliseBrightness();
    double mean1 = 0.0;
    double mean2 = 0.0;
    centreGrids(size.width, size.height, mean1, mean2);
    energy1 = gridEnergy(spectrum1Re, mean1);
    energy2 = gridEnergy(spectrum2Re, mean2);
    return 0;
}
