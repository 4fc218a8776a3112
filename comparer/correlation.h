#pragma once
#include "comparer/state.h"

// In-place, unscaled radix-2 FFT of length 256 with the given angle step.
void fft256(double* re, double* im, double step);

// Fills correlationRe with the normalised circular cross-correlation of the two
// centred pictures over every cyclic shift.
void computeCorrelation();

// Steps of computeCorrelation, open for tests.
void transformForward2d(const Spectrum& s, double forwardStep);
void crossSpectrum(const Spectrum& first, const Spectrum& second, const Spectrum& result);
void transformInverse2d(const Spectrum& t, double inverseStep);
