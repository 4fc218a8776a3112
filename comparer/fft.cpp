#include <cmath>

#include "comparer/correlation.h"

namespace {
constexpr int length = 256;
}

// Decimation in frequency: the sum of each pair stays in place, the difference is
// turned by the twiddle factor; a bit-reversal permutation then restores natural order.
// The twiddles are evaluated afresh for every j of every stage: the results depend on
// exactly these cos and sin values, so no table stands in for them.
void fft256(double* re, double* im, double step)
{
    int half = length / 2;
    int span = length;
    double stageStep = step;
    while (half >= 1) {
        for (int j = 0; j < half; ++j) {
            const double angle = static_cast<double>(j) * stageStep;
            const double c = std::cos(angle);
            const double s = std::sin(angle);
            for (int k = j; k < length; k += span) {
                const double dr = re[k] - re[k + half];
                const double di = im[k] - im[k + half];
                re[k] = re[k] + re[k + half];
                im[k] = im[k] + im[k + half];
                re[k + half] = dr * c - di * s;
                im[k + half] = dr * s + di * c;
            }
        }
        stageStep = stageStep + stageStep;
        span = half;
        half = half / 2;
    }

    // q follows the bit reversal of i: adding 1 to i is a carry from the top bit down.
    int q = 0;
    for (int i = 1; i < length - 1; ++i) {
        int m = length / 2;
        q ^= m;
        while (q < m) {
            m /= 2;
            q ^= m;
        }
        if (i < q) {
            const double tr = re[i];
            re[i] = re[q];
            re[q] = tr;
            const double ti = im[i];
            im[i] = im[q];
            im[q] = ti;
        }
    }
}
