// The program itself, given a hostile "1.jpg" beside a good "2.jpg": it must end at
// once with status 1 and the reason on standard error, and never get as far as a
// coefficient.
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/hostile_files.h"
#include "tests/support/picture_files.h"

namespace {

struct Run {
    bool ended = false;
    int status = -1;
    std::string out, err;
};

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program in `dir`, killing it if it has not ended after `limit` seconds.
Run runProgramIn(const std::string& dir, int limit = 120)
{
    Run run;
    const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execl(QUILLMERE_EXECUTABLE, QUILLMERE_EXECUTABLE, static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.ended = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = fileText(outPath);
    run.err = fileText(errPath);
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

    const Run run = runProgramIn(dir);
    ASSERT_TRUE(run.ended) << "the program blocked on " << c.name;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << "stderr: " << run.err;
    EXPECT_EQ(run.err.find("2.jpg"), std::string::npos) << "the good picture is not blamed: " << run.err;
    EXPECT_EQ(run.out.find("coefficient"), std::string::npos);
    EXPECT_EQ(run.err.find("coefficient"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFirstPictureRun, ::testing::ValuesIn(hostileFirstPictures),
                         [](const ::testing::TestParamInfo<HostileFirstPicture>& info) { return info.param.name; });

// Both pictures hostile: both reasons are told at once, 1.jpg's first.
TEST(HostileBothPicturesRun, TellsBothReasonsInOrder)
{
    const std::string dir = makeTempDir();
    ASSERT_EQ(mkfifo((dir + "/1.jpg").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/2.jpg").c_str()), 0);
    const Run run = runProgramIn(dir);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "1.jpg: not a regular file\n2.jpg: not a regular file\n");
}

} // namespace
