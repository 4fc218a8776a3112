#include "comparer/verdict.h"

#include "comparer/state.h"

// From the highest threshold down; the last row takes every other coefficient, NaN too.
const Verdict verdictTable[verdictCount] = {
    {0.7, "(IDENTICAL)", 75},
    {0.55, "(indistinguishable)", 45},
    {0.5, "(resemble (to some degree))", 20},
    {0.45, "(not resemble)", 66},
    {0.0, "(completely different)", 37},
};

double findCoefficient()
{
    // "<=" lets an equal element replace the running value (only the sign of a zero
    // can change), and is false for NaN, which is so passed over.
    double running = +0.0;
    for (int i = 0; i < gridSize; ++i) {
        const double v = correlationRe[i];
        if (running <= v) {
            running = v;
        }
    }
    return running;
}

const Verdict& chooseVerdict(double coefficient)
{
    for (int row = 0; row < verdictCount - 1; ++row) {
        if (coefficient >= verdictTable[row].threshold) {
            return verdictTable[row];
        }
    }
    return verdictTable[verdictCount - 1];
}
