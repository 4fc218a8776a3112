// One computeCorrelation on two centred random pictures, for an instruction count:
//   valgrind --tool=callgrind --toggle-collect='computeCorrelation()' ./correlation_once

#include "bench/centred_pictures.h"
#include "comparer/correlation.h"

int main()
{
    prepareRandomPictures();
    computeCorrelation();
    return correlationRe[0] > 1.0 ? 1 : 0;
}
