#include "comparer/intake.h"

#include <cmath>
#include <cstdio>

#include "platform/platform.h"

namespace {

constexpr int columnBlock = 8; // a cache line of doubles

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
    // Eight columns are gathered at a time and then written out a row piece at a time,
    // so that the grid is not stored into at the stride of a whole row for every pixel.
    static double columns[columnBlock][gridSide];
    for (int left = 0; left < gridSide; left += columnBlock) {
        for (int j = 0; j < columnBlock; ++j) {
            for (int y = 0; y < gridSide; ++y) {
                int r = 0, g = 0, b = 0, a = 0;
                ReadImagePixel(handle, left + j, y, &r, &g, &b, &a);
                const int squares = r * r + g * g + b * b;
                columns[j][y] = std::sqrt(static_cast<double>(squares));
            }
        }
        for (int y = 0; y < gridSide; ++y) {
            for (int j = 0; j < columnBlock; ++j) {
                grid[y * gridSide + left + j] = columns[j][y];
            }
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
