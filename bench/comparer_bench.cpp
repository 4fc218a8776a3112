// The cost of the comparison's parts, for two ratios: computeCorrelation against its
// 1,536 fft256 calls alone, and prepareGrids against decoding the two pictures alone.
// Run from anywhere: the sample pair is read from the source tree's samples/.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/centred_pictures.h"
#include "comparer/correlation.h"
#include "comparer/intake.h"
#include "platform/platform.h"

namespace {

const double forwardStep = std::atan(1.0) * (-8.0) * (1.0 / 256.0);

struct Line {
    double re[gridSide];
    double im[gridSide];
};

Line randomLine()
{
    std::mt19937 random(1);
    std::uniform_real_distribution<double> value(-200.0, 200.0);
    Line line;
    for (int k = 0; k < gridSide; ++k) {
        line.re[k] = value(random);
        line.im[k] = value(random);
    }
    return line;
}

// Every call starts from the same input: a transform of a transform grows without end.
void runFft256(benchmark::State& state, int calls)
{
    const Line input = randomLine();
    Line line;
    for (auto _ : state) {
        for (int call = 0; call < calls; ++call) {
            std::copy(input.re, input.re + gridSide, line.re);
            std::copy(input.im, input.im + gridSide, line.im);
            fft256(line.re, line.im, forwardStep);
            benchmark::DoNotOptimize(line.re);
            benchmark::DoNotOptimize(line.im);
        }
    }
}

void BM_Fft256(benchmark::State& state)
{
    runFft256(state, 1);
}
BENCHMARK(BM_Fft256);

void BM_Fft256Calls1536(benchmark::State& state)
{
    runFft256(state, 1536);
}
BENCHMARK(BM_Fft256Calls1536)->Unit(benchmark::kMillisecond);

// Two centred random pictures with their energies, put back before every run since
// the correlation transforms them in place.
void BM_ComputeCorrelation(benchmark::State& state)
{
    prepareRandomPictures();
    static Grid centred1, centred2;
    std::copy(spectrum1Re, spectrum1Re + gridSize, centred1);
    std::copy(spectrum2Re, spectrum2Re + gridSize, centred2);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(centred1, centred1 + gridSize, spectrum1Re);
        std::copy(centred2, centred2 + gridSize, spectrum2Re);
        state.ResumeTiming();
        computeCorrelation();
        benchmark::DoNotOptimize(correlationRe[0]);
    }
}
BENCHMARK(BM_ComputeCorrelation)->Unit(benchmark::kMillisecond);

// prepareGrids reads "1.jpg" and "2.jpg" from the working directory.
bool enterSamples()
{
    if (chdir(QUILLMERE_SAMPLES_DIR) != 0) {
        std::perror(QUILLMERE_SAMPLES_DIR);
        return false;
    }
    return true;
}

void BM_PrepareGrids(benchmark::State& state)
{
    if (!enterSamples()) {
        state.SkipWithError("no samples directory");
        return;
    }
    for (auto _ : state) {
        Refusals refusals;
        if (prepareGrids(refusals) != 0) {
            state.SkipWithError(refusals.lines[0]);
            break;
        }
        benchmark::DoNotOptimize(energy2);
    }
}
BENCHMARK(BM_PrepareGrids)->Unit(benchmark::kMillisecond);

void BM_DecodeBothPictures(benchmark::State& state)
{
    if (!enterSamples()) {
        state.SkipWithError("no samples directory");
        return;
    }
    for (auto _ : state) {
        for (const char* name : {firstPictureName, secondPictureName}) {
            const int handle = LoadPixelImage(name);
            if (handle == -1) {
                state.SkipWithError(GetPixelImageLoadError());
                return;
            }
            DeletePixelImage(handle);
        }
    }
}
BENCHMARK(BM_DecodeBothPictures)->Unit(benchmark::kMillisecond);

} // namespace
