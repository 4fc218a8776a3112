// The real window under Xvfb: what it shows, closing it, and the timed wait.
#include "platform/icon.h"
#include "platform/layer_state.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "resources/resources.h"
#include "tests/support/x_helpers.h"
#include "tests/window/window_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include <unistd.h>

namespace {

using xhelpers::RgbImage;

// A code for every pixel that spreads over all levels of the three channels.
std::uint32_t patternCode(int x, int y)
{
    if (x == 0 && y == 0) return 0xFFFF;  // white
    return static_cast<std::uint32_t>((x + y * 226) * 7 + y) & 0xFFFF;
}

void fillWithPattern()
{
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 226; ++x) putBackBufferPixel(x, y, patternCode(x, y));
}

// The screen pixel at (sx, sy) shows back-buffer code `code` in the top 5, 6 and 5
// bits of its channels (SDL widens 565 white to 255, 254, 255, so the low bits vary).
::testing::AssertionResult showsCode(const RgbImage& image, int sx, int sy, std::uint32_t code)
{
    const unsigned r = image.r(sx, sy) >> 3, g = image.g(sx, sy) >> 2, b = image.b(sx, sy) >> 3;
    if (r == (code >> 11) && g == ((code >> 5) & 0x3F) && b == (code & 0x1F)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screen (" << sx << ", " << sy << ") shows " << int(image.r(sx, sy))
                                         << ", " << int(image.g(sx, sy)) << ", " << int(image.b(sx, sy))
                                         << ", expected code 0x" << std::hex << code;
}

::testing::AssertionResult showsPattern(const RgbImage& image, int left, int top, int scale)
{
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 226; ++x)
            for (int d = 0; d < scale * scale; ++d) {
                auto shown = showsCode(image, left + x * scale + d % scale, top + y * scale + d / scale,
                                       patternCode(x, y));
                if (!shown) return shown << " for back-buffer pixel (" << std::dec << x << ", " << y << ")";
            }
    return ::testing::AssertionSuccess();
}

// Reads the client area until `shows` accepts it, handling window messages between
// reads, for up to 3 s: the window repaints when its messages are handled.
::testing::AssertionResult eventuallyShows(xhelpers::XSession& x, xhelpers::WindowId window,
                                           const std::function<::testing::AssertionResult(const RgbImage&)>& shows)
{
    ::testing::AssertionResult last = ::testing::AssertionFailure() << "nothing read";
    const auto until = Clock::now() + std::chrono::seconds(3);
    do {
        WaitMilliseconds(20);
        RgbImage image;
        if (x.readClientArea(window, &image)) last = shows(image);
    } while (!last && Clock::now() < until);
    return last;
}

TEST_F(WindowTest, OpensAtTheDrawingSizeWithTitleAndAspectHint)
{
    xhelpers::Geometry geometry;
    ASSERT_TRUE(x.geometry(window, &geometry));
    EXPECT_EQ(geometry.width, 226);
    EXPECT_EQ(geometry.height, 130);
    EXPECT_EQ(x.title(window), windowTitle);
    const xhelpers::AspectHint aspect = x.aspectHint(window);
    ASSERT_TRUE(aspect.present);
    EXPECT_EQ(aspect.minX * 130, aspect.minY * 226);
    EXPECT_EQ(aspect.maxX * 130, aspect.maxY * 226);
    EXPECT_TRUE(layerStarted());
    EXPECT_FALSE(layerWindowClosed());
}

TEST_F(WindowTest, CarriesTheIconOfResource101)
{
    std::size_t size = 0;
    const unsigned char* image = FindIconResource(101, &size);
    std::uint8_t rgba[32 * 32 * 4];
    ASSERT_TRUE(decodeIconImage(image, size, rgba));
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    ASSERT_TRUE(x.icon(window, &width, &height, &argb));
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 32);
    for (int i = 0; i < 32 * 32; ++i) {
        const std::uint8_t* p = rgba + i * 4;
        const std::uint32_t expected =
            std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        // A fully transparent pixel's colour carries no meaning.
        if (p[3] == 0) EXPECT_EQ(argb[i] >> 24, 0u) << "pixel " << i;
        else EXPECT_EQ(argb[i], expected) << "pixel " << i;
    }
}

TEST_F(WindowTest, ShowsWhatWasPresentedAlsoWhenUncoveredAndResized)
{
    fillWithPattern();
    ASSERT_EQ(PresentScreen(), 0);
    RgbImage image;
    ASSERT_TRUE(x.readClientArea(window, &image));
    EXPECT_TRUE(showsPattern(image, 0, 0, 1));

    // Repaints between presents show the last presented screen, not the cleared buffer.
    ClearDrawTarget();
    ASSERT_TRUE(x.paintOver(window, 0x00FF00));
    ASSERT_TRUE(x.expose(window));
    EXPECT_TRUE(eventuallyShows(x, window, [](const RgbImage& shown) { return showsPattern(shown, 0, 0, 1); }));

    // Twice as wide and three times as high: scaled by 2, nearest neighbour,
    // letterboxed with 65 black rows above and below.
    ASSERT_TRUE(x.resize(window, 452, 390));
    EXPECT_TRUE(eventuallyShows(x, window, [](const RgbImage& shown) {
        if (shown.width != 452 || shown.height != 390)
            return ::testing::AssertionFailure() << "client area " << shown.width << " x " << shown.height;
        for (int y : {0, 64, 325, 389})
            for (int sx : {0, 225, 451})
                if (auto black = showsCode(shown, sx, y, 0); !black) return black << " in the letterbox";
        return showsPattern(shown, 0, 65, 2);
    }));
}

TEST_F(WindowTest, CloseRequestDestroysTheWindowAndWaitsStillRunTheirTime)
{
    ASSERT_TRUE(x.sendCloseRequest(window));
    const auto start = Clock::now();
    EXPECT_EQ(WaitMilliseconds(600), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_TRUE(layerWindowClosed());
    EXPECT_FALSE(x.exists(window));

    EXPECT_EQ(PresentScreen(), -1);
    EXPECT_EQ(ClearDrawTarget(), 0);
    const auto beforeInputWait = Clock::now();
    EXPECT_EQ(WaitAnyInput(), 0);
    // "At once": far less than any person's reaction; only a hang would fail this.
    EXPECT_LT(Clock::now() - beforeInputWait, std::chrono::seconds(1));

    const auto again = Clock::now();
    WaitMilliseconds(600);
    EXPECT_GE(Clock::now() - again, std::chrono::milliseconds(600));
    EXPECT_EQ(EndLibrary(), 0);
    EXPECT_FALSE(layerStarted());
}

TEST_F(WindowTest, TimedWaitNeverEndsEarly)
{
    for (int ms : {0, 1, 2, 3, 5, 16, 33, 100, 250}) {
        const auto start = Clock::now();
        EXPECT_EQ(WaitMilliseconds(ms), 0);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
    }
}

TEST(WindowStart, WithoutAnyDisplayFailsWithOneLineOnStandardError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            recordProgramSettings();
            const int result = InitLibrary();
            std::exit(result == -1 && !layerStarted() && EndLibrary() == 0 ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "^[^\n]*cannot open a window[^\n]*\n$");
}

TEST(WindowStart, AnInvisibleDriverNamedExplicitlyStarts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            recordProgramSettings();
            const bool started = InitLibrary() == 0 && PresentScreen() == 0;
            const auto start = Clock::now();
            WaitMilliseconds(30);
            const bool waited = Clock::now() - start >= std::chrono::milliseconds(30);
            std::exit(started && waited && EndLibrary() == 0 ? 8 : 1);
        },
        ::testing::ExitedWithCode(8), "");
}

// Ctrl-C and SIGTERM end the program at once, as they end any terminal program,
// rather than becoming a close request while every wait still runs out.
TEST(WindowStart, TerminationSignalEndsTheProgramAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            recordProgramSettings();
            if (InitLibrary() != 0) std::exit(1);
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                kill(getpid(), SIGTERM);
            }).detach();
            WaitMilliseconds(5000);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(WindowStart, TimedWaitWithoutStartStillWaits)
{
    const auto start = Clock::now();
    EXPECT_EQ(WaitMilliseconds(40), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_EQ(PresentScreen(), -1);
    EXPECT_EQ(EndLibrary(), 0);
}

} // namespace
