// How long the program takes beyond its waits, and until its first screen shows, on
// the sample pair: the median of several runs, each watched through screenshots.
// Needs an X display:  tests/with-xvfb.sh build/bench/run_timing [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "tests/support/picture_files.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_frames.h"

namespace {

constexpr double waits = 600 + 600 + 600 + 960;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    xhelpers::XSession x;
    if (!x.ok()) {
        std::fprintf(stderr, "run_timing: no X display\n");
        return 1;
    }
    const std::string folder = makeTempDir();
    copySamplePair(folder);
    createBackBuffer(frameWidth, frameHeight, 16);
    const std::vector<RgbPicture> screens = expectedRunScreens(folder);

    std::vector<double> firstScreen, beyondWaits, memory;
    for (int i = 0; i < runs; ++i) {
        ProgramRun run = startProgram(QUILLMERE_EXECUTABLE, folder);
        const WatchResult watch = watchScreens(run, x, "Quillmere v1.2", screens, 16, [](int s) { return s != 4; });
        if (watch.sightings.size() != 5 || watch.sightings[0].screen != 0 || watch.sightings[4].screen != 4) {
            std::fprintf(stderr, "run %d: the screens did not come as expected\n", i + 1);
            return 1;
        }
        // Each screen was presented between the capture before it and the capture that showed it.
        const Sighting& first = watch.sightings[0];
        const Sighting& result = watch.sightings[4];
        firstScreen.push_back((first.previousCapture + first.seen) / 2);
        beyondWaits.push_back((result.previousCapture + result.seen) / 2 - waits);
        x.sendCloseRequest(x.findWindow("Quillmere v1.2", 0));
        x.sync();
        run.waitForEnd();
        memory.push_back(static_cast<double>(run.peakMemoryKb));
        std::printf("run %d: \"0/3\" at %.1f ms, result at %.1f ms (%.1f beyond the waits)\n", i + 1,
                    firstScreen.back(), beyondWaits.back() + waits, beyondWaits.back());
    }
    std::printf("median of %d runs: \"0/3\" visible %.1f ms after the start; result screen %.1f ms beyond the %.0f ms of "
                "waits; peak memory %.0f KiB\n",
                runs, median(firstScreen), median(beyondWaits), waits, median(memory));
    return 0;
}
