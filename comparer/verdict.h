#pragma once

struct Verdict {
    double threshold; // applies when coefficient >= threshold (unused in the last row)
    const char* text;
    int x;            // left edge of the text on the result screen
};

constexpr int verdictCount = 5;
extern const Verdict verdictTable[verdictCount];

// The largest value of correlationRe, never below +0.0; NaNs are passed over.
double findCoefficient();

// The row of verdictTable for `coefficient`.
const Verdict& chooseVerdict(double coefficient);
