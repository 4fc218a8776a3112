#include "comparer/run_comparison.h"

// The program takes no command line: its arguments are not looked at.
int main()
{
    return runComparison();
}
