#pragma once
// Two random pictures, centred and measured as the intake leaves them, ready for
// computeCorrelation.

#include <random>

#include "comparer/intake.h"

inline void prepareRandomPictures()
{
    std::mt19937 random(2);
    std::uniform_real_distribution<double> value(0.0, clampMagnitude);
    for (int i = 0; i < gridSize; ++i) {
        magnitudes1[i] = value(random);
        magnitudes2[i] = value(random);
    }
    double mean1 = 0.0, mean2 = 0.0;
    centreGrids(gridSide, gridSide, mean1, mean2);
    energy1 = gridEnergy(spectrum1Re, mean1);
    energy2 = gridEnergy(spectrum2Re, mean2);
}
