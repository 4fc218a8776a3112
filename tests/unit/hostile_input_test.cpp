// Files that anyone could leave in the folder as "1.jpg": each must be refused, at
// once, with a reason a person understands, and without the process allocating what
// the file claims. Every case runs in a child process of its own, so that one that
// blocks is killed rather than hanging the suite, and so that its peak memory is
// measured alone.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include "platform/platform.h"
#include "tests/support/hostile_files.h"
#include "tests/support/picture_files.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr long mebibyte = 1024 * 1024;

// What the child saw.
struct Outcome {
    int handle = -1;
    int width = 0, height = 0;
    bool pixelsRead = false;
    bool leaked = false;
    long peakGrowth = 0; // bytes of resident memory above where the load started
    double seconds = 0;
    char reason[512] = {};
};

long statusKiB(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            value = std::atol(line + length + 1);
    }
    std::fclose(status);
    return value;
}

// Resets the peak of resident memory (VmHWM) to the current RSS, so that the peak
// read afterwards belongs to what ran in between.
bool resetPeak()
{
    int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0)
        return false;
    bool done = write(fd, "5", 1) == 1;
    close(fd);
    return done;
}

// The program's whole use of a picture: load, size, every pixel, delete.
Outcome loadHere(const std::string& path)
{
    Outcome outcome;
    const bool peakReset = resetPeak();
    const long before = statusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    outcome.handle = LoadPixelImage(path.c_str());
    if (outcome.handle == -1) {
        std::snprintf(outcome.reason, sizeof outcome.reason, "%s", GetPixelImageLoadError());
    } else {
        GetPixelImageSize(outcome.handle, &outcome.width, &outcome.height);
        int r, g, b, a;
        bool all = true;
        for (int x = 0; x < outcome.width; ++x)
            for (int y = 0; y < outcome.height; ++y)
                all = ReadImagePixel(outcome.handle, x, y, &r, &g, &b, &a) == 0 && all;
        outcome.pixelsRead = all;
        DeletePixelImage(outcome.handle);
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.peakGrowth = peakReset ? (statusKiB("VmHWM") - before) * 1024 : -1;
#if defined(__SANITIZE_ADDRESS__)
    outcome.leaked = __lsan_do_recoverable_leak_check() != 0;
#endif
    return outcome;
}

// Runs loadHere in a child; false when the child did not answer within `limit`
// seconds (it is killed then) or died.
bool loadInChild(const std::string& path, Outcome& outcome, int limit = 60)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Outcome seen = loadHere(path);
        const ssize_t written = write(fds[1], &seen, sizeof seen);
        _exit(written == static_cast<ssize_t>(sizeof seen) ? 0 : 1);
    }
    close(fds[1]);
    pollfd answer{fds[0], POLLIN, 0};
    bool answered = poll(&answer, 1, limit * 1000) == 1 &&
                    read(fds[0], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
    close(fds[0]);
    if (!answered)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return answered && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    writeBytes(path, bytes);
}

Bytes jpegOfSize(int width, int height)
{
    Bytes jpeg = encodeJpeg(makeTestPicture(16, 16));
    patchJpegSize(jpeg, width, height);
    return jpeg;
}

Bytes pngOfSize(std::uint32_t width, std::uint32_t height)
{
    Bytes png = encodePng(makeTestPicture(16, 16));
    setPngSize(png, width, height);
    return png;
}

struct HostileCase {
    const char* name;
    std::function<void(const std::string& path)> make; // makes the file at `path`
    const char* reason; // a part of the refusal's reason; nullptr: it may also load, whole
    long peakLimit;     // resident memory the refusal may take, in bytes
    int side = 0;       // when it may load: the side of the square picture it holds
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

// Refused before anything of the size it claims is allocated.
constexpr long smallPeak = 16 * mebibyte;
// The bound for streams that inflate without end.
constexpr long bombPeak = 256 * mebibyte;

const char* const notRegular = "not a regular file";
const char* const tooLarge = "too large";
const char* const unknownFormat = "not a picture in a format this program reads";

const HostileCase hostileCases[] = {
    {"Fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, notRegular, smallPeak},
    {"Directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, notRegular, smallPeak},
    {"SymlinkToDevZero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
     notRegular, smallPeak},
    {"DanglingSymlink", [](const std::string& p) { ASSERT_EQ(symlink("nowhere/at-all.jpg", p.c_str()), 0); },
     "No such file or directory", smallPeak},
    {"Missing", [](const std::string&) {}, "No such file or directory", smallPeak},
    {"Empty", [](const std::string& p) { writeFile(p, {}); }, "empty file", smallPeak},
    // Sparse: a file of 64 MiB and one byte takes no disk, and must not be read.
    {"AboveSixtyFourMiB",
     [](const std::string& p) {
         int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, 64 * mebibyte + 1), 0);
         close(fd);
     },
     "larger than 64 MiB", smallPeak},
    {"JpegDeclaring65500Square", [](const std::string& p) { writeFile(p, jpegOfSize(65500, 65500)); }, tooLarge,
     smallPeak},
    {"JpegWiderThan16384", [](const std::string& p) { writeFile(p, jpegOfSize(16385, 8)); }, tooLarge, smallPeak},
    {"JpegOneMorePixelThan2To24", [](const std::string& p) { writeFile(p, jpegOfSize(4097, 4096)); }, tooLarge,
     smallPeak},
    {"PngDeclaring2To20Square", [](const std::string& p) { writeFile(p, pngOfSize(1u << 20, 1u << 20)); },
     tooLarge, smallPeak},
    {"PngTallerThan16384", [](const std::string& p) { writeFile(p, pngOfSize(8, 16385)); }, tooLarge, smallPeak},
    {"PngOneMorePixelThan2To24", [](const std::string& p) { writeFile(p, pngOfSize(4096, 4097)); }, tooLarge,
     smallPeak},
    {"BmpDeclaring65500Square",
     [](const std::string& p) {
         Bytes bmp = encodeBmp(makeTestPicture(8, 8));
         setBmpSize(bmp, 65500, 65500);
         writeFile(p, bmp);
     },
     tooLarge, smallPeak},
    {"BgraDeclaringFourGigaSquare",
     [](const std::string& p) {
         Bytes bgra = encodeBgra(makeTestPicture(8, 8));
         setBgraSize(bgra, 0xffffffffu, 0xffffffffu);
         writeFile(p, bgra);
     },
     tooLarge, smallPeak},
    {"TgaDeclaring65535Square",
     [](const std::string& p) {
         Bytes tga = encodeTga(makeTestPicture(8, 8), true);
         setTgaSize(tga, 65535, 65535);
         writeFile(p, tga);
     },
     tooLarge, smallPeak},
    {"DdsDeclaring2To30Square",
     [](const std::string& p) {
         Bytes dds = encodeDds(makeTestPicture(8, 8), DdsFormat::dxt1);
         setDdsSize(dds, 1u << 30, 1u << 30);
         writeFile(p, dds);
     },
     tooLarge, smallPeak},
    // Cut inside the header: the decoder that knows the start says the data are damaged;
    // TGA, which has no magic number, is not even known.
    {"JpegHeaderCut", [](const std::string& p) { writeFile(p, truncated(encodeJpeg(makeTestPicture(8, 8)), 20)); },
     "damaged JPEG data", smallPeak},
    {"PngHeaderCut", [](const std::string& p) { writeFile(p, truncated(encodePng(makeTestPicture(8, 8)), 20)); },
     "damaged PNG data", smallPeak},
    {"BmpHeaderCut", [](const std::string& p) { writeFile(p, truncated(encodeBmp(makeTestPicture(8, 8)), 30)); },
     "damaged or unsupported BMP data", smallPeak},
    {"BgraHeaderCut", [](const std::string& p) { writeFile(p, truncated(encodeBgra(makeTestPicture(8, 8)), 7)); },
     "damaged BGRA data", smallPeak},
    {"DdsHeaderCut",
     [](const std::string& p) { writeFile(p, truncated(encodeDds(makeTestPicture(8, 8), DdsFormat::dxt5), 100)); },
     "damaged DDS data", smallPeak},
    {"TgaHeaderCut",
     [](const std::string& p) { writeFile(p, truncated(encodeTga(makeTestPicture(8, 8)), 12)); }, unknownFormat, smallPeak},
    // Image data that inflate past the rows they are for: refused before libpng, after
    // the last row, would inflate the rest to its end (48 GiB: minutes).
    {"PngIdatInflatingToOneGiB", [](const std::string& p) { writeFile(p, pngIdatBomb(1024 * mebibyte)); },
     "damaged PNG data", bombPeak},
    {"PngIdatInflatingTo48GiB", [](const std::string& p) { writeFile(p, pngIdatBomb(48u * 1024 * mebibyte)); },
     "damaged PNG data", bombPeak},
    // libpng's chunk limits stop compressed text and profiles that inflate without end.
    {"PngTextChunkInflatingToOneGiB", [](const std::string& p) { writeFile(p, pngTextBomb(1024 * mebibyte)); },
     nullptr, bombPeak, 16},
    {"PngProfileInflatingToOneGiB", [](const std::string& p) { writeFile(p, pngProfileBomb(1024 * mebibyte)); },
     nullptr, bombPeak, 16},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, IsRefusedAtOnceWithItsReasonAndBoundedMemory)
{
    const HostileCase& c = GetParam();
    const std::string path = makeTempDir() + "/1.jpg";
    c.make(path);
    if (HasFatalFailure())
        return;

    Outcome outcome;
    ASSERT_TRUE(loadInChild(path, outcome)) << "the load blocked, or the process died";
    if (c.reason) {
        EXPECT_EQ(outcome.handle, -1) << "loaded as " << outcome.width << " x " << outcome.height;
        EXPECT_STRNE(outcome.reason, "") << "a refusal says why";
        EXPECT_NE(std::strstr(outcome.reason, c.reason), nullptr)
            << "reason \"" << outcome.reason << "\" lacks \"" << c.reason << "\"";
    } else if (outcome.handle != -1) {
        // Bombs may also be read as the small picture they hold, but then whole.
        EXPECT_TRUE(outcome.pixelsRead);
        EXPECT_EQ(outcome.width, c.side);
        EXPECT_EQ(outcome.height, c.side);
    } else {
        EXPECT_STRNE(outcome.reason, "") << "a refusal says why";
    }
    EXPECT_FALSE(outcome.leaked);
    ASSERT_GE(outcome.peakGrowth, 0) << "peak memory not measurable here";
    EXPECT_LE(outcome.peakGrowth, c.peakLimit) << "the refusal allocated " << outcome.peakGrowth / mebibyte << " MiB";
    std::printf("[ measured ] %s: %.3f s, peak +%ld KiB, %s\n", c.name, outcome.seconds, outcome.peakGrowth / 1024,
                outcome.handle == -1 ? outcome.reason : "loaded");
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(hostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// The largest pictures the loader keeps (2^24 pixels) cost what they must and no more:
// 3 bytes a pixel, and the decoder's own buffers, under the same 256 MiB.
TEST(HostileInputLargest, AcceptedPicturesOfTwoTo24PixelsStayUnder256MiB)
{
    struct Largest {
        const char* name;
        Bytes bytes;
    };
    const Largest largest[] = {
        {"PNG", pngFromParts(4096, 4096, deflateZeros(4096u * 4097u))},
        {"JPEG", encodeJpeg(makeFlatPicture(4096, 4096, 200, 100, 50))},
    };
    for (const Largest& picture : largest) {
        SCOPED_TRACE(picture.name);
        const std::string path = makeTempDir() + "/1.jpg";
        writeFile(path, picture.bytes);
        Outcome outcome;
        ASSERT_TRUE(loadInChild(path, outcome));
        ASSERT_NE(outcome.handle, -1) << outcome.reason;
        EXPECT_EQ(outcome.width, 4096);
        EXPECT_EQ(outcome.height, 4096);
        EXPECT_TRUE(outcome.pixelsRead);
        EXPECT_LE(outcome.peakGrowth, bombPeak);
        std::printf("[ measured ] 4096 x 4096 %s: %.3f s, peak +%ld KiB\n", picture.name, outcome.seconds,
                    outcome.peakGrowth / 1024);
    }
}

// The bombs above are only as good as their streams: each must inflate, without
// error, to exactly the zeros it claims.
TEST(HostileInputStreams, DeflatedZerosInflateToExactlyTheirCount)
{
    for (std::size_t count : {std::size_t{0}, std::size_t{5}, std::size_t{3u << 20}, (std::size_t{3} << 20) + 7}) {
        const Bytes packed = deflateZeros(count);
        z_stream stream{};
        ASSERT_EQ(inflateInit(&stream), Z_OK);
        stream.next_in = const_cast<Bytef*>(packed.data()); // zlib's interface is not const
        stream.avail_in = static_cast<uInt>(packed.size());
        std::uint8_t out[1 << 16];
        std::size_t total = 0;
        bool onlyZeros = true;
        int status;
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            status = inflate(&stream, Z_NO_FLUSH);
            const std::size_t got = sizeof out - stream.avail_out;
            for (std::size_t i = 0; i < got; ++i)
                onlyZeros = onlyZeros && out[i] == 0;
            total += got;
        } while (status == Z_OK);
        inflateEnd(&stream);
        EXPECT_EQ(status, Z_STREAM_END) << count << " zeros"; // the checksum is right too
        EXPECT_EQ(total, count);
        EXPECT_TRUE(onlyZeros);
        EXPECT_EQ(stream.avail_in, 0u) << "nothing after the stream";
    }
}

} // namespace
