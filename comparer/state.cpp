#include "comparer/state.h"

// Static storage: zero before the run starts, never allocated or cleared.
Grid magnitudes1;
Grid magnitudes2;
Grid spectrum1Re;
Grid spectrum1Im;
Grid spectrum2Re;
Grid spectrum2Im;
Grid correlationRe;
Grid correlationIm;

const Spectrum spectrum1 = {spectrum1Re, spectrum1Im};
const Spectrum spectrum2 = {spectrum2Re, spectrum2Im};
const Spectrum correlation = {correlationRe, correlationIm};

double windowSum1;
double windowSum2;
double energy1;
double energy2;
