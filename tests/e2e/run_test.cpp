// The real executable, end to end, in a folder of its own under this test's Xvfb.
#include <X11/keysym.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/icon.h"
#include "platform/surface.h"
#include "resources/resources.h"
#include "tests/support/picture_files.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_frames.h"
#include "tests/support/x_helpers.h"

namespace {

// Each test finds the program's window by this exact text, so it has to match the title the
// program sets.
const std::string title = "Quillmere v1.2";
constexpr int depth = 16; // what the program asks for
constexpr int resultScreen = 4;
// Milliseconds that screens 0 to 3 must each stay on view. They add up to 2760, the shortest run
// the tests below accept; without the first entry they come to 2160.
const int waitsAfter[4] = {600, 600, 600, 960};

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Names of everything in the folder except the two dot entries, subfolders included. A folder that
// cannot be opened gives an empty set, which then fails the comparison with the expected names.
std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Splits at newlines. A final newline adds no empty line, so "a\nb\n" gives two lines, but an
// empty line in between counts: "a\n\nb" gives three. A last line without a newline is kept.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return lines;
}

// GoogleTest builds a new object for each test, so no test sees another's folder, connections or
// program.
class RunTest : public ::testing::Test {
protected:
    std::string folder = makeTempDir();
    xhelpers::XSession x;
    xhelpers::XSession input; // keys are sent on a connection of their own

    void SetUp() override
    {
        // A failure here skips the test body but not TearDown, which then finds `run` as it was
        // default-constructed.
        ASSERT_TRUE(x.ok() && input.ok()) << "no X display";
        createBackBuffer(frameWidth, frameHeight, depth);
    }
    void TearDown() override
    {
        // A test that stopped early leaves no program behind.
        if (run.pid > 0 && !run.hasEnded()) run.waitForEnd(0);
        destroyBackBuffer();
    }

    // Indexed by screen number, with the result at resultScreen. Empty until startAndWatch fills
    // it.
    std::vector<RgbPicture> screens;
    ProgramRun run;

    // Starts the program on the pictures in `folder` and watches its screens, calling
    // onScreen at each new one until it returns false.
    WatchResult startAndWatch(const std::function<bool(int screen)>& onScreen, const RunOptions& options = {})
    {
        // The pictures must already be in `folder`. The expected screens are worked out before the
        // start, so that this work does not delay the first capture.
        screens = expectedRunScreens(folder);
        // Kept in the fixture, because the program usually outlives the watching: tests go on to
        // send it input and wait for its end, and TearDown ends it if they don't.
        run = startProgram(QUILLMERE_EXECUTABLE, folder, options);
        return watchScreens(run, x, title, screens, depth, onScreen);
    }

    void tapKey(unsigned long keysym)
    {
        input.keysym(keysym, true);
        input.sync();
        sleepMs(30);
        input.keysym(keysym, false);
        input.sync();
    }

    // A missing window fails the test but leaves only this method; the calling test carries on.
    void closeWindow()
    {
        const xhelpers::WindowId window = x.findWindow(title, 2000);
        ASSERT_NE(window, 0u);
        x.sendCloseRequest(window);
        x.sync();
    }

    // The five screens came in order, nothing else was shown, and every timed screen
    // stayed on view for at least its wait.
    void expectFiveScreensInOrder(const WatchResult& watch)
    {
        EXPECT_EQ(screenOrder(watch), (std::vector<int>{0, 1, 2, 3, 4}));
        if (watch.unknownFrames) {
            // The name is fixed, so the picture kept is that of the latest failure. TempDir()
            // already ends in a slash.
            const std::string evidence = ::testing::TempDir() + "quillmere-unknown-frame.ppm";
            writePpm(evidence, watch.lastUnknown);
            ADD_FAILURE() << watch.unknownFrames << " frames were no expected screen; the last is " << evidence;
        }
        // The order check above does not stop the method, and the loop reads sightings[k + 1] up
        // to index 4.
        if (watch.sightings.size() != 5) return;
        // Screen k appeared somewhere between the capture before its sighting and the sighting
        // itself. Counting from the earlier moment keeps the gap between captures from failing a
        // correct run: with captures at 90 and 100 and the next screen seen at 695, the stay
        // counts as 605, not 595.
        for (int k = 0; k < 4; ++k)
            EXPECT_GE(watch.sightings[k + 1].seen - watch.sightings[k].previousCapture, waitsAfter[k])
                << "screen " << k << " left early";
    }
};

TEST_F(RunTest, ShowsTheFiveScreensAndEndsOnAKey)
{
    copySamplePair(folder);
    const WatchResult watch = startAndWatch([](int s) { return s != resultScreen; });
    expectFiveScreensInOrder(watch);

    // The window's icon is the program's own resource 101.
    std::size_t size = 0;
    const unsigned char* resource = FindIconResource(101, &size);
    std::uint8_t rgba[32 * 32 * 4];
    ASSERT_TRUE(resource && decodeIconImage(resource, size, rgba));
    // The window property starts with width and height, followed by one value per pixel.
    std::vector<unsigned long> expectedIcon{32, 32};
    for (int i = 0; i < 32 * 32; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        // Packs RGBA bytes as ARGB: 70, 172, 196 with alpha 255 becomes 0xFF46ACC4. Alpha is
        // widened before the shift, since 255 << 24 does not fit an int.
        expectedIcon.push_back(static_cast<unsigned long>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2]);
    }
    EXPECT_EQ(windowIcon(x, x.findWindow(title, 0)), expectedIcon);

    // The result stays until the user acts.
    sleepMs(300);
    EXPECT_FALSE(run.hasEnded());
    tapKey(XK_a);
    EXPECT_EQ(run.waitForEnd(), 0);
    EXPECT_GE(run.millisecondsSinceStart(), 2760);
    EXPECT_EQ(run.standardError(), "");
    // It writes no files, no "Log.txt" in particular.
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"1.jpg", "2.jpg"}));
}

TEST_F(RunTest, InputDuringTheTimedScreensChangesNothing)
{
    writeJpeg(folder + "/1.jpg", makeTestPicture(256, 256, 3));
    writeJpeg(folder + "/2.jpg", makeTestPicture(256, 256, 4), {85, JpegSampling::s444});
    const unsigned long keys[] = {XK_Return, XK_Escape, XK_space, XK_q};
    const WatchResult watch = startAndWatch([&](int s) {
        // This has to come before the key is looked up: `keys` has entries for screens 0 to 3
        // only, and input at the result would end the program.
        if (s == resultScreen) return false;
        tapKey(keys[s]);
        input.movePointerInto(x.findWindow(title, 0), 110, 100);
        input.mouseButton(1, true);
        input.mouseButton(1, false);
        input.sync();
        return true;
    });
    expectFiveScreensInOrder(watch);
    // Leaves time for any input still queued from the timed screens to end the wait wrongly.
    sleepMs(300);
    EXPECT_FALSE(run.hasEnded());
    tapKey(XK_F10);
    EXPECT_EQ(run.waitForEnd(), 0);
}

TEST_F(RunTest, AKeyHeldIntoTheResultMustBeReleasedAndPressedAgain)
{
    copySamplePair(folder);
    const WatchResult watch = startAndWatch([&](int s) {
        // Screen 3 is the last timed one, so the key is already down when the result appears.
        if (s == 3) {
            input.keysym(XK_b, true);
            input.sync();
        }
        return s != resultScreen;
    });
    expectFiveScreensInOrder(watch);
    sleepMs(300);
    EXPECT_FALSE(run.hasEnded()) << "a key held from before the result ended the wait";
    input.keysym(XK_b, false);
    input.sync();
    sleepMs(300);
    EXPECT_FALSE(run.hasEnded()) << "releasing the key ended the wait";
    // A different key, pressed only after the result is up, is what ends the wait.
    tapKey(XK_c);
    EXPECT_EQ(run.waitForEnd(), 0);
}

TEST_F(RunTest, ClosedDuringTheFirstCountTheWaitsStillRunOut)
{
    copySamplePair(folder);
    const WatchResult first = startAndWatch([](int) { return false; });
    ASSERT_EQ(screenOrder(first), std::vector<int>{0});
    closeWindow();
    const double closedAt = run.millisecondsSinceStart();
    // Nothing more is shown, and the remaining waits (600 + 600 + 960) still pass.
    const WatchResult rest = watchScreens(run, x, title, screens, depth, [](int) { return true; });
    EXPECT_EQ(run.waitForEnd(), 0);
    // Only the three later waits are demanded. How much of the first had passed at the close is
    // not known, so its remainder is left out.
    EXPECT_GE(run.millisecondsSinceStart() - closedAt, 2160);
    // Screen 0 may still be captured before the program acts on the close request; a later screen
    // may not.
    for (const Sighting& s : rest.sightings) EXPECT_EQ(s.screen, 0) << "shown after the close";
}

TEST_F(RunTest, ClosedOnTheResultScreenItEndsWithZero)
{
    copySamplePair(folder);
    const WatchResult watch = startAndWatch([](int s) { return s != resultScreen; });
    expectFiveScreensInOrder(watch);
    closeWindow();
    EXPECT_EQ(run.waitForEnd(), 0);
}

// What a picture file of a refusal case holds; none: the file is missing.
enum class Content { none, picture, tooSmall, text };

// `tooSmall` is a proper JPEG, so only its size can get it refused, while `text` is a readable
// file that holds no picture.
void writeContent(const std::string& path, Content content)
{
    switch (content) {
    case Content::none: break;
    case Content::picture: writeJpeg(path, makeTestPicture(256, 256, 5)); break;
    case Content::tooSmall: writeJpeg(path, makeTestPicture(300, 200, 6)); break;
    case Content::text: writeBytes(path, {'h', 'e', 'l', 'l', 'o', '\n'}); break;
    }
}

// `linesStartWith` has one entry per expected line of standard error, in order. Only the
// beginnings are compared, so the wording of a reason may change but the number of lines may not.
struct RefusalCase {
    const char* what;
    Content first, second;
    std::vector<std::string> linesStartWith;
};

TEST_F(RunTest, ARefusedPictureEndsWithOneAndItsReasonBeforeAnythingIsDrawn)
{
    const RefusalCase cases[] = {
        {"2.jpg missing", Content::picture, Content::none, {"2.jpg: "}},
        {"2.jpg 300 x 200", Content::picture, Content::tooSmall, {"2.jpg: "}},
        {"1.jpg no picture, 2.jpg missing", Content::text, Content::none, {"1.jpg: ", "2.jpg: "}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string here = makeTempDir();
        writeContent(here + "/1.jpg", c.first);
        writeContent(here + "/2.jpg", c.second);
        ProgramRun refused = startProgram(QUILLMERE_EXECUTABLE, here);
        const WatchResult watch = watchScreens(refused, x, title, {}, depth, [](int) { return true; });
        EXPECT_EQ(refused.waitForEnd(), 1);
        EXPECT_EQ(watch.nonBlackFrames, 0) << "something was drawn";
        const std::vector<std::string> lines = linesOf(refused.standardError());
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(lines.size(), c.linesStartWith.size()) << refused.standardError();
        // Searching backwards from position 0 can match only at the very start, which makes rfind
        // a prefix test.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(c.linesStartWith[i], 0), 0u) << lines[i];
    }
}

TEST_F(RunTest, WithoutADisplayItEndsWith255AndOpensNoPicture)
{
    copySamplePair(folder);
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // The watch is added after the samples are copied, so the test's own file accesses are not
    // reported.
    ASSERT_GE(inotify_add_watch(watcher, folder.c_str(), IN_OPEN | IN_CREATE), 0);
    RunOptions options;
    options.withoutDisplay = true;
    run = startProgram(QUILLMERE_EXECUTABLE, folder, options);
    EXPECT_EQ(run.waitForEnd(), 255);
    alignas(inotify_event) char events[8192];
    // With no events waiting, the non-blocking read returns -1 at once and the loop is skipped,
    // which is the passing case.
    const ssize_t n = read(watcher, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
        ADD_FAILURE() << (event->len ? event->name : "the folder") << " was opened or created";
        // Records vary in length: `len` counts the padded name after the fixed part, and is 0 when
        // the event concerns the folder itself.
        at += sizeof(inotify_event) + event->len;
    }
    close(watcher);
}

TEST_F(RunTest, ArgumentsChangeNothingAndAnExistingLogIsLeftAlone)
{
    copySamplePair(folder);
    const std::string log = folder + "/Log.txt";
    writeBytes(log, {'m', 'i', 'n', 'e', '\n'});
    // A time far in the past, set after the file is written, so that even rewriting the same bytes
    // would show as a changed modification time.
    const utimbuf old{1000000000, 1000000000};
    ASSERT_EQ(utime(log.c_str(), &old), 0);
    RunOptions options;
    // The swapped picture names would show up as wrong screens if the program took its pictures
    // from the arguments.
    options.arguments = {"2.jpg", "1.jpg", "--help", "-w", "/nonexistent"};
    const WatchResult watch = startAndWatch([](int s) { return s != resultScreen; }, options);
    expectFiveScreensInOrder(watch);
    tapKey(XK_z);
    EXPECT_EQ(run.waitForEnd(), 0);
    struct stat after {};
    ASSERT_EQ(stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, old.modtime);
    EXPECT_EQ(readBytes(log), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e', '\n'}));
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"1.jpg", "2.jpg", "Log.txt"}));
}

TEST_F(RunTest, TwoCopiesRunSideBySide)
{
    const std::string other = makeTempDir();
    copySamplePair(folder);
    writeJpeg(other + "/1.jpg", makeTestPicture(256, 256, 7));
    writeJpeg(other + "/2.jpg", makeTestPicture(256, 256, 7));
    const RgbPicture results[2] = {expectedRunScreens(folder)[resultScreen], expectedRunScreens(other)[resultScreen]};
    // If both results looked alike, one window could set both flags in the loop below.
    ASSERT_FALSE(looksLike(results[0], results[1], depth));

    ProgramRun runs[2] = {startProgram(QUILLMERE_EXECUTABLE, folder), startProgram(QUILLMERE_EXECUTABLE, other)};
    // Both windows come to their own result screen.
    std::vector<xhelpers::WindowId> windows;
    bool shown[2] = {false, false};
    bool moved = false;
    // Gives up after 15 seconds or as soon as either program ends, so a failed start cannot hang
    // the test.
    while (!(shown[0] && shown[1]) && runs[0].millisecondsSinceStart() < 15000 && !runs[0].hasEnded()
           && !runs[1].hasEnded()) {
        windows = windowsTitled(x, title);
        if (windows.size() == 2 && !moved) {
            moveWindow(x, windows[1], 0, 0);
            moved = true;
        }
        for (xhelpers::WindowId w : windows) {
            xhelpers::RgbImage image;
            // A window that cannot be read this time is tried again in the next round.
            if (!x.readClientArea(w, &image)) continue;
            // The order of the windows does not tell which program owns which, so each image is
            // compared with both results.
            for (int i = 0; i < 2; ++i)
                if (looksLike(results[i], toPicture(image), depth)) shown[i] = true;
        }
        sleepMs(10);
    }
    EXPECT_TRUE(shown[0] && shown[1]);
    ASSERT_EQ(windows.size(), 2u);
    for (xhelpers::WindowId w : windows) x.sendCloseRequest(w);
    x.sync();
    // This `run` hides the fixture's member, which stays unused in this test.
    for (ProgramRun& run : runs) {
        EXPECT_EQ(run.waitForEnd(), 0);
        EXPECT_GE(run.millisecondsSinceStart(), 2760);
    }
}

} // namespace
