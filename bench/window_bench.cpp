// Figures of the window, measured under the caller's X server (run it through
// tests/with-xvfb.sh): process start to the first frame on screen, CPU spent in the
// timed wait and the input wait, and how far timed waits overshoot.
#include "platform/platform.h"
#include "platform/surface.h"
#include "tests/support/program_settings.h"
#include "tests/support/x_helpers.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

// Runs in two roles: the parent starts its own executable again with --first-frame, and that child
// draws one white frame and sends a timestamp back through a pipe. Startup figures come from such
// fresh processes, while the wait figures are taken inside the parent between InitLibrary and
// EndLibrary. main picks the role and the set of figures from the arguments. The report functions
// repeat a measurement and print its median beside the extremes, so a single disturbed run shows
// without deciding the result.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's order survives. An even count averages the middle two: {1,
// 2, 4, 10} gives 3. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// User plus system time of the whole process, so work done by SDL or helper threads counts too,
// but a running child's does not.
double cpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CLOCK_MONOTONIC is shared by all processes of the machine, which lets the parent subtract its
// own start from the child's reading.
std::int64_t monotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The child of the first-frame figure: a white screen, its time once the X server
// has drawn it on the parent's pipe, then the input wait that the parent ends.
int showFirstFrame()
{
    recordProgramSettings();
    if (InitLibrary() != 0) return 1;
    SetDrawTarget(-2);
    DrawRect(0, 0, 226, 130, MakeColor(255, 255, 255), 1);
    PresentScreen();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Presenting may only queue requests; XSync returns once the server has processed them, so the
    // time below includes the drawing. SDL numbers windows from 1.
    if (SDL_GetWindowWMInfo(SDL_GetWindowFromID(1), &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
    const std::int64_t shown = monotonicNanoseconds();
    if (write(STDOUT_FILENO, &shown, sizeof shown) != sizeof shown) return 1;
    // Keeps the window up until the parent has inspected it and asked it to close.
    WaitAnyInput();
    EndLibrary();
    return 0;
}

// From spawning the program to its white frame drawn by the X server; checked on
// the screen afterwards, so that polling the server does not slow the start.
double firstFrameMilliseconds(const char* self, const std::vector<std::string>& env)
{
    xhelpers::XSession x;
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const std::string& extra : env) environment.push_back(extra);
    std::vector<char*> envp;
    // The pointers lead into the strings of environment, so it must be complete before this loop
    // and stay unchanged until the spawn.
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char mode[] = "--first-frame";
    char* argv[] = {const_cast<char*>(self), mode, nullptr};
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe, so nothing else may be printed there before
    // the timestamp.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);

    const std::int64_t start = monotonicNanoseconds();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the read: if the child dies without reporting, read
    // then returns 0 instead of blocking for good.
    close(pipeFds[1]);
    std::int64_t shown = 0;
    const bool reported = spawned == 0 && read(pipeFds[0], &shown, sizeof shown) == sizeof shown;
    close(pipeFds[0]);
    if (spawned != 0) return -1;
    // Nanoseconds to milliseconds: a difference of 85,000,000 gives 85.0. A negative result marks
    // a failed run.
    double elapsed = reported ? (shown - start) / 1e6 : -1;
    const xhelpers::WindowId window = x.findWindow(windowTitle, 5000);
    xhelpers::RgbImage image;
    // Pixel (113, 65) is the middle of the 226 x 130 rectangle. A reported time is thrown away
    // unless that pixel is really bright on the screen.
    if (!window || !x.readClientArea(window, &image) || image.width < 226 || image.r(113, 65) < 240) elapsed = -1;
    if (window) x.sendCloseRequest(window);
    int status = 0;
    waitpid(child, &status, 0);
    return elapsed;
}

void reportFirstFrame(const char* self, const char* label, const std::vector<std::string>& env)
{
    std::vector<double> runs;
    int failed = 0;
    for (int i = 0; i < 21; ++i) {
        const double ms = firstFrameMilliseconds(self, env);
        if (ms < 0) ++failed;
        else runs.push_back(ms);
    }
    // Without this return, min_element and max_element below would yield end iterators that must
    // not be dereferenced.
    if (runs.empty()) {
        std::printf("first frame on screen, %-44s no run showed its frame\n", label);
        return;
    }
    std::printf("first frame on screen, %-44s median %6.1f ms  (min %.1f, max %.1f, %zu runs, %d failed)\n", label,
                median(runs), *std::min_element(runs.begin(), runs.end()),
                *std::max_element(runs.begin(), runs.end()), runs.size(), failed);
}

// Needs the library already initialised. The result is CPU time over elapsed time: 0.96 ms of work
// in a 960 ms wait is 0.1 %.
void reportTimedWaitCpu(const char* label)
{
    std::vector<double> ratios;
    for (int i = 0; i < 5; ++i) {
        const double cpu = cpuSeconds();
        const auto start = Clock::now();
        WaitMilliseconds(960);
        ratios.push_back((cpuSeconds() - cpu) / seconds(Clock::now() - start));
    }
    std::printf("CPU in WaitMilliseconds(960), %-36s median %.3f %% of a core (5 runs, max %.3f %%)\n", label,
                median(ratios) * 100, *std::max_element(ratios.begin(), ratios.end()) * 100);
}

// Starts and ends the library itself for every run, so it must be called while the library is
// closed.
void reportInputWaitCpu(const char* label)
{
    std::vector<double> ratios;
    for (int i = 0; i < 3; ++i) {
        recordProgramSettings();
        InitLibrary();
        PresentScreen();
        // WaitAnyInput blocks this thread, so another one ends it, over its own X connection, two
        // seconds after finding the window. The little CPU it uses is included in the figure.
        std::thread closer([] {
            xhelpers::XSession x;
            const xhelpers::WindowId window = x.findWindow(windowTitle);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            x.sendCloseRequest(window);
        });
        const double cpu = cpuSeconds();
        const auto start = Clock::now();
        WaitAnyInput();
        ratios.push_back((cpuSeconds() - cpu) / seconds(Clock::now() - start));
        closer.join();
        EndLibrary();
    }
    std::printf("CPU in 2 s of WaitAnyInput, %-38s median %.2f %% of a core (3 runs, max %.2f %%)\n", label,
                median(ratios) * 100, *std::max_element(ratios.begin(), ratios.end()) * 100);
}

void reportOvershoot()
{
    std::vector<double> over;
    for (int i = 0; i < 120; ++i) {
        // 7 and 40 share no factor, so each 40 rounds visit every length from 1 to 40 once, in
        // mixed order: 1, 8, 15, and so on. 120 rounds give three waits of each.
        const int ms = 1 + (i * 7) % 40;
        const auto start = Clock::now();
        WaitMilliseconds(ms);
        over.push_back(seconds(Clock::now() - start) * 1000 - ms);
    }
    // The percentile and the extremes are read by position: 120 * 9 / 10 picks index 108.
    std::sort(over.begin(), over.end());
    std::printf("overshoot of WaitMilliseconds (1..40 ms, 120 waits): median %.3f ms, 90th %.3f ms, max %.3f ms, "
                "min %.3f ms\n",
                median(over), over[over.size() * 9 / 10], over.back(), over.front());
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first because the child must do nothing but show its frame; falling through would make
    // it start children of its own.
    if (argc > 1 && std::strcmp(argv[1], "--first-frame") == 0) return showFirstFrame();
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "window_bench: needs an X server (run it through tests/with-xvfb.sh)\n");
        return 2;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 2;
    // readlink writes no terminator, hence the byte held back in its size argument.
    self[length] = '\0';

    if (argc > 1 && std::strcmp(argv[1], "--input-wait") == 0) {
        reportInputWaitCpu("no pad:");
        return 0;
    }
    // window_bench NAME=VALUE...: only the first frame, with that environment added.
    if (argc > 1) {
        std::vector<std::string> env(argv + 1, argv + argc);
        std::string label;
        for (const std::string& e : env) label += e + " ";
        reportFirstFrame(self, label.c_str(), env);
        return 0;
    }
    reportFirstFrame(self, "as built (software, no fb acceleration):", {});
    reportFirstFrame(self, "software renderer, fb acceleration on:", {"SDL_FRAMEBUFFER_ACCELERATION=1"});
    reportFirstFrame(self, "SDL's default (OpenGL renderer):",
                     {"SDL_RENDER_DRIVER=opengl", "SDL_FRAMEBUFFER_ACCELERATION=1"});

    recordProgramSettings();
    if (InitLibrary() != 0) return 1;
    PresentScreen();
    reportTimedWaitCpu("no pad:");
    reportOvershoot();
    // Two axes, four buttons and one hat. The value returned is a device index, which is what
    // SDL_JoystickDetachVirtual expects.
    const int pad = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
    WaitMilliseconds(50);  // the layer opens the new pad
    reportTimedWaitCpu("one pad connected:");
    SDL_JoystickDetachVirtual(pad);
    EndLibrary();

    reportInputWaitCpu("no pad:");
    return 0;
}
