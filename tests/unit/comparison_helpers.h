#pragma once
// Helpers of the comparison tests.

#include <algorithm>
#include <vector>

#include "comparer/state.h"

// The comparison state is static and a process makes one run; tests that make runs
// of their own start each from zero again.
inline void clearComparisonState()
{
    for (double* grid : {magnitudes1, magnitudes2, spectrum1Re, spectrum1Im, spectrum2Re,
                         spectrum2Im, correlationRe, correlationIm}) {
        std::fill(grid, grid + gridSize, 0.0);
    }
    windowSum1 = windowSum2 = energy1 = energy2 = 0.0;
}

// What a picture scores against itself, S / (m + S): m its mean, S the mean square of
// its centred values, summed in long double.
inline double selfScore(const std::vector<double>& picture)
{
    long double mean = 0;
    for (double v : picture) {
        mean += v;
    }
    mean /= gridSize;
    long double square = 0;
    for (double v : picture) {
        square += (v - mean) * (v - mean);
    }
    square /= gridSize;
    return static_cast<double>(square / (mean + square));
}
