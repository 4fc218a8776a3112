// The cost of the comparison's parts, for two ratios: computeCorrelation against its
// 1,536 fft256 calls alone, and prepareGrids against decoding the two pictures alone.
// The machines are shared and noisy, so each ratio is also measured in pairs, the two
// sides timed back to back, and the median of the pair ratios reported ("ratio").

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/centred_pictures.h"
#include "comparer/correlation.h"
#include "comparer/intake.h"
#include "platform/platform.h"
#ifdef QUILLMERE_BENCH_TEST_PICTURES
#include "tests/support/picture_files.h"
#endif

namespace {

const double forwardStep = std::atan(1.0) * (-8.0) * (1.0 / 256.0);
constexpr int callsPerCorrelation = 1536;

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// ---- fft256 and computeCorrelation ----

struct Line {
    double re[gridSide];
    double im[gridSide];
};

// Every call starts from the same input (a row of a centred picture): a transform of a
// transform would grow without end.
const Line& fftInput()
{
    static Line line = [] {
        prepareRandomPictures();
        Line l;
        std::copy(spectrum1Re, spectrum1Re + gridSide, l.re);
        std::copy(spectrum2Re, spectrum2Re + gridSide, l.im);
        return l;
    }();
    return line;
}

void fftCalls(int calls)
{
    static Line line;
    const Line& input = fftInput();
    for (int call = 0; call < calls; ++call) {
        std::copy(input.re, input.re + gridSide, line.re);
        std::copy(input.im, input.im + gridSide, line.im);
        fft256(line.re, line.im, forwardStep);
        benchmark::DoNotOptimize(line.re);
        benchmark::DoNotOptimize(line.im);
    }
}

void BM_Fft256(benchmark::State& state)
{
    for (auto _ : state) {
        fftCalls(1);
    }
}
BENCHMARK(BM_Fft256);

void BM_Fft256Calls1536(benchmark::State& state)
{
    for (auto _ : state) {
        fftCalls(callsPerCorrelation);
    }
}
BENCHMARK(BM_Fft256Calls1536)->Unit(benchmark::kMillisecond);

// The correlation transforms the centred pictures in place: they are put back, untimed,
// before every run.
struct CentredPair {
    Grid first, second;
    CentredPair()
    {
        prepareRandomPictures();
        std::copy(spectrum1Re, spectrum1Re + gridSize, first);
        std::copy(spectrum2Re, spectrum2Re + gridSize, second);
    }
    void restore() const
    {
        std::copy(first, first + gridSize, spectrum1Re);
        std::copy(second, second + gridSize, spectrum2Re);
    }
};

const CentredPair& centredPair()
{
    static const CentredPair pair;
    return pair;
}

void BM_ComputeCorrelation(benchmark::State& state)
{
    const CentredPair& pair = centredPair();
    for (auto _ : state) {
        state.PauseTiming();
        pair.restore();
        state.ResumeTiming();
        computeCorrelation();
        benchmark::DoNotOptimize(correlationRe[0]);
    }
}
BENCHMARK(BM_ComputeCorrelation)->Unit(benchmark::kMillisecond);

void BM_CorrelationOverItsFftCalls(benchmark::State& state)
{
    const CentredPair& pair = centredPair();
    std::vector<double> ratios;
    for (auto _ : state) {
        const double fftStart = seconds();
        fftCalls(callsPerCorrelation);
        const double fftTime = seconds() - fftStart;
        pair.restore();
        const double start = seconds();
        computeCorrelation();
        const double time = seconds() - start;
        benchmark::DoNotOptimize(correlationRe[0]);
        state.SetIterationTime(time);
        ratios.push_back(time / fftTime);
    }
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_CorrelationOverItsFftCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- prepareGrids and decoding ----

// prepareGrids reads "1.jpg" and "2.jpg" from the working directory: the kept sample
// pair, and (built with the tests) a pair from the tests' picture writer: gradients,
// sharp edges and noise, quality 90, 4:2:0.
std::string pairDirectory(int pair)
{
    if (pair == 0) {
        return QUILLMERE_SAMPLES_DIR;
    }
#ifdef QUILLMERE_BENCH_TEST_PICTURES
    static const std::string noisy = [] {
        const std::string directory = makeTempDir();
        writeJpeg(directory + "/1.jpg", makeTestPicture(256, 256, 1));
        writeJpeg(directory + "/2.jpg", makeTestPicture(256, 256, 2));
        return directory;
    }();
    return noisy;
#else
    return {};
#endif
}

bool enterPair(benchmark::State& state)
{
    const std::string directory = pairDirectory(static_cast<int>(state.range(0)));
    if (directory.empty() || chdir(directory.c_str()) != 0) {
        state.SkipWithError("the picture pair is not available");
        return false;
    }
    state.SetLabel(state.range(0) == 0 ? "samples" : "test pair");
    return true;
}

bool prepareOnce(benchmark::State& state)
{
    Refusals refusals;
    if (prepareGrids(refusals) != 0) {
        state.SkipWithError(refusals.lines[0]);
        return false;
    }
    benchmark::DoNotOptimize(energy2);
    return true;
}

bool decodeOnce(benchmark::State& state)
{
    for (const char* name : {firstPictureName, secondPictureName}) {
        const int handle = LoadPixelImage(name);
        if (handle == -1) {
            state.SkipWithError(GetPixelImageLoadError());
            return false;
        }
        DeletePixelImage(handle);
    }
    return true;
}

int pairCount()
{
#ifdef QUILLMERE_BENCH_TEST_PICTURES
    return 2;
#else
    return 1;
#endif
}

void pairs(benchmark::internal::Benchmark* benchmark)
{
    for (int pair = 0; pair < pairCount(); ++pair) {
        benchmark->Arg(pair);
    }
}

void runOnPair(benchmark::State& state, bool (*run)(benchmark::State&))
{
    if (!enterPair(state)) {
        return;
    }
    for (auto _ : state) {
        if (!run(state)) {
            break;
        }
    }
}

void BM_PrepareGrids(benchmark::State& state)
{
    runOnPair(state, prepareOnce);
}
BENCHMARK(BM_PrepareGrids)->Apply(pairs)->Unit(benchmark::kMillisecond);

void BM_DecodeBothPictures(benchmark::State& state)
{
    runOnPair(state, decodeOnce);
}
BENCHMARK(BM_DecodeBothPictures)->Apply(pairs)->Unit(benchmark::kMillisecond);

void BM_PrepareGridsOverDecoding(benchmark::State& state)
{
    if (!enterPair(state)) {
        return;
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        const double decodeStart = seconds();
        if (!decodeOnce(state)) {
            break;
        }
        const double decodeTime = seconds() - decodeStart;
        const double start = seconds();
        if (!prepareOnce(state)) {
            break;
        }
        const double time = seconds() - start;
        state.SetIterationTime(time);
        ratios.push_back(time / decodeTime);
    }
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_PrepareGridsOverDecoding)->Apply(pairs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
