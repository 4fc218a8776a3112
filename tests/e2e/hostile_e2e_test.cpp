// The program itself, given a hostile "1.jpg" beside a good "2.jpg": it must end at
// once with status 1 and the reason on standard error, and never get as far as a
// coefficient.
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/hostile_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/program_run.h"

namespace {

struct Outcome {
    int status = -1000;
    int framesShown = 0; // frames of its window that were not all black
    std::string err;
};

// Runs the program in `dir`, watching its window until it ends; a program that has
// not ended within two minutes (it blocked) is killed, and its status tells.
Outcome runProgramIn(const std::string& dir)
{
    ProgramRun program = startProgram(QUILLMERE_EXECUTABLE, dir);
    xhelpers::XSession x;
    Outcome run;
    if (x.ok())
        run.framesShown = watchScreens(program, x, "Quillmere v1.2", {}, 16, [](int) { return true; }, 120000)
                              .nonBlackFrames;
    run.status = program.waitForEnd(120000);
    run.err = program.standardError();
    return run;
}

struct HostileFirstPicture {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* reason;
};

void PrintTo(const HostileFirstPicture& c, std::ostream* out)
{
    *out << c.name;
}

const HostileFirstPicture hostileFirstPictures[] = {
    {"Fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "1.jpg: not a regular file"},
    {"Directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, "1.jpg: not a regular file"},
    {"SymlinkToDevZero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
     "1.jpg: not a regular file"},
    {"DanglingSymlink", [](const std::string& p) { ASSERT_EQ(symlink("gone.jpg", p.c_str()), 0); },
     "1.jpg: cannot open: No such file or directory"},
    {"JpegDeclaring65500Square",
     [](const std::string& p) {
         Bytes jpeg = encodeJpeg(makeTestPicture(16, 16));
         patchJpegSize(jpeg, 65500, 65500);
         writeBytes(p, jpeg);
     },
     "1.jpg: picture too large"},
    {"PngTextChunkBomb", [](const std::string& p) { writeBytes(p, pngTextBomb(512u << 20)); }, "1.jpg: "},
};

class HostileFirstPictureRun : public ::testing::TestWithParam<HostileFirstPicture> {};

TEST_P(HostileFirstPictureRun, EndsWithStatus1AndTheReasonBeforeAnyCoefficient)
{
    const HostileFirstPicture& c = GetParam();
    const std::string dir = makeTempDir();
    c.make(dir + "/1.jpg");
    if (HasFatalFailure())
        return;
    writeBytes(dir + "/2.jpg", readBytes(std::string(QUILLMERE_SOURCE_DIR) + "/samples/2.jpg"));

    const Outcome run = runProgramIn(dir);
    EXPECT_EQ(run.status, 1) << "stderr: " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << "stderr: " << run.err;
    EXPECT_EQ(run.err.find("2.jpg"), std::string::npos) << "the good picture is not blamed: " << run.err;
    EXPECT_EQ(run.framesShown, 0) << "a refused picture gets no screen";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFirstPictureRun, ::testing::ValuesIn(hostileFirstPictures),
                         [](const ::testing::TestParamInfo<HostileFirstPicture>& info) { return info.param.name; });

// Both pictures hostile: both reasons are told at once, 1.jpg's first.
TEST(HostileBothPicturesRun, TellsBothReasonsInOrder)
{
    const std::string dir = makeTempDir();
    ASSERT_EQ(mkfifo((dir + "/1.jpg").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/2.jpg").c_str()), 0);
    const Outcome run = runProgramIn(dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "1.jpg: not a regular file\n2.jpg: not a regular file\n");
}

} // namespace
