#pragma once
// The storage of the one comparison a process makes: static, zero at start.

constexpr int gridSide = 256;
constexpr int gridSize = gridSide * gridSide;

// 256 x 256 doubles, row-major: row y, column x at y * 256 + x.
using Grid = double[gridSize];

// Real and imaginary parts, transformed in place.
struct Spectrum {
    double* re;
    double* im;
};

extern Grid magnitudes1;
extern Grid magnitudes2;
extern Grid spectrum1Re;
extern Grid spectrum1Im;
extern Grid spectrum2Re;
extern Grid spectrum2Im;
extern Grid correlationRe;
extern Grid correlationIm;

extern const Spectrum spectrum1;
extern const Spectrum spectrum2;
extern const Spectrum correlation;

extern double windowSum1;
extern double windowSum2;
extern double energy1;
extern double energy2;
