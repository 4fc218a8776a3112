/*
 * Carries one comparison from window settings to exit status. The stages hand their data on
 * through the static grids of comparer/state.h rather than through arguments, so their order
 * matters: intake, then correlation, then the search for the coefficient.
 */
#include "comparer/run_comparison.h"

#include <cstdio>

#include "comparer/correlation.h"
#include "comparer/intake.h"
#include "comparer/screens.h"
#include "comparer/verdict.h"
#include "platform/platform.h"

namespace {

void reportRefusals(const Refusals& refusals)
{
    // Prints at most two lines, whatever the count says; the precision in "%.*s" ends each at
    // refusalLineLength characters even without a terminating zero.
    const int count = refusals.count < 2 ? refusals.count : 2;
    for (int i = 0; i < count; ++i)
        std::fprintf(stderr, "%.*s\n", refusalLineLength, refusals.lines[i]);
}

} // namespace

int runComparison()
{
    SetWindowCaption(windowCaption);
    ChangeWindowMode(1);
    SetScreenMode(drawingWidth, drawingHeight, colourDepth, refreshRate);
    EnableWindowResize(1, 1);
    SetRunWhileInactive(1);
    SetWindowIconResource(iconResource);
    SetLogOutput(0);
    SetAllowSecondInstance(1);
    if (InitLibrary() == -1) return -1;
    SetDrawTarget(backBufferTarget);

    // A refused picture has no coefficient: say why and end before anything is drawn.
    Refusals refusals;
    if (prepareGrids(refusals) > 0) {
        reportRefusals(refusals);
        EndLibrary();
        return 1;
    }

    // The first screen and its 600 ms wait come before the computation; the other three are shown
    // once the coefficient is known.
    drawProgressScreen(progressScreens[0].label, progressScreens[0].waitMilliseconds);
    computeCorrelation();
    const double coefficient = findCoefficient();
    for (int i = 1; i < progressScreenCount; ++i)
        drawProgressScreen(progressScreens[i].label, progressScreens[i].waitMilliseconds);
    drawResultScreen(coefficient);
    WaitAnyInput();
    EndLibrary();
    return 0;
}
