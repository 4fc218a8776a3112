#include "comparer/correlation.h"

#include <cmath>

namespace {

constexpr double passScale = 1.0 / 256.0;

// The one row or column being transformed, reused by every pass.
double lineRe[gridSide];
double lineIm[gridSide];

// Columns lie at a stride of one row.
void gatherColumn(const Spectrum& s, int c)
{
    for (int k = 0; k < gridSide; ++k) {
        lineRe[k] = s.re[k * gridSide + c];
        lineIm[k] = s.im[k * gridSide + c];
    }
}

} // namespace

void transformForward2d(const Spectrum& s, double forwardStep)
{
    // Rows: the picture is real, so the imaginary line starts at zero every time.
    for (int r = 0; r < gridSide; ++r) {
        double* rowRe = s.re + r * gridSide;
        double* rowIm = s.im + r * gridSide;
        for (int c = 0; c < gridSide; ++c) {
            lineIm[c] = 0.0;
        }
        for (int c = 0; c < gridSide; ++c) {
            lineRe[c] = rowRe[c];
        }
        fft256(lineRe, lineIm, forwardStep);
        for (int c = 0; c < gridSide; ++c) {
            rowRe[c] = lineRe[c] * passScale;
            rowIm[c] = lineIm[c] * passScale;
        }
    }
    for (int c = 0; c < gridSide; ++c) {
        gatherColumn(s, c);
        fft256(lineRe, lineIm, forwardStep);
        for (int k = 0; k < gridSide; ++k) {
            s.re[k * gridSide + c] = lineRe[k] * passScale;
            s.im[k * gridSide + c] = lineIm[k] * passScale;
        }
    }
}

// result = first x conjugate(second), element by element.
void crossSpectrum(const Spectrum& first, const Spectrum& second, const Spectrum& result)
{
    for (int i = 0; i < gridSize; ++i) {
        const double re = first.re[i] * second.re[i] + first.im[i] * second.im[i];
        const double im = first.im[i] * second.re[i] - first.re[i] * second.im[i];
        result.re[i] = re;
        result.im[i] = im;
    }
}

void transformInverse2d(const Spectrum& t, double inverseStep)
{
    for (int c = 0; c < gridSide; ++c) {
        gatherColumn(t, c);
        fft256(lineRe, lineIm, inverseStep);
        for (int k = 0; k < gridSide; ++k) {
            t.re[k * gridSide + c] = lineRe[k];
            t.im[k * gridSide + c] = lineIm[k];
        }
    }

    const double normaliser = std::sqrt(energy2 * energy1);

    // Each value is divided as it is written back: a reciprocal would round differently.
    for (int r = 0; r < gridSide; ++r) {
        double* rowRe = t.re + r * gridSide;
        double* rowIm = t.im + r * gridSide;
        for (int c = 0; c < gridSide; ++c) {
            lineRe[c] = rowRe[c];
            lineIm[c] = rowIm[c];
        }
        fft256(lineRe, lineIm, inverseStep);
        for (int c = 0; c < gridSide; ++c) {
            rowRe[c] = lineRe[c] / normaliser;
            rowIm[c] = lineIm[c] / normaliser;
        }
    }
}

void computeCorrelation()
{
    // pi is 4 atan(1); the two steps differ only in sign.
    const double q = std::atan(1.0);
    const double forwardStep = q * (-8.0) * (1.0 / 256.0);
    transformForward2d(spectrum1, forwardStep);
    transformForward2d(spectrum2, forwardStep);
    crossSpectrum(spectrum1, spectrum2, correlation);
    const double inverseStep = q * 8.0 * (1.0 / 256.0);
    transformInverse2d(correlation, inverseStep);
}
