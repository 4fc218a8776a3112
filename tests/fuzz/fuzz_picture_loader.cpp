// libFuzzer target: arbitrary bytes as a picture file, through the whole pixel-image
// life the program gives a picture: load, size, every pixel, delete.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// One file per process (libFuzzer's -jobs/-fork run several), in memory where possible.
const std::string& inputPath()
{
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/quillmere-fuzz-" + std::to_string(getpid()) + ".jpg";
    }();
    return path;
}

void removeInput()
{
    unlink(inputPath().c_str());
}

// The loader's promises: any break of them is a finding, as much as a crash.
void require(bool promise, const char* what)
{
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

bool writeInput(const std::uint8_t* data, std::size_t size)
{
    int fd = open(inputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return done == size;
}

// Reads every pixel, checking what the loader promises of each. Row by row: pictures
// of up to 2^24 pixels are legal, and read column by column (the program's order, for
// 256 x 256 only) a wide one misses the cache on every pixel and alone outlasts the
// fuzzer's timeout.
void readEveryPixel(int handle, int width, int height)
{
    int r, g, b, a;
    unsigned sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            require(ReadImagePixel(handle, x, y, &r, &g, &b, &a) == 0, "every pixel inside reads");
            require((r | g | b | a) >= 0 && (r | g | b | a) <= 255, "samples are 0..255");
            sum += static_cast<unsigned>(r + g + b + a);
        }
    }
    // Outside the picture nothing is read, and nothing written; the sum also keeps the
    // reads above from being optimised away.
    r = static_cast<int>(sum);
    require(ReadImagePixel(handle, width, 0, &r, &g, &b, &a) == -1, "x = width is outside");
    require(ReadImagePixel(handle, 0, -1, &r, &g, &b, &a) == -1, "y = -1 is outside");
    require(r == static_cast<int>(sum), "nothing is written for a pixel outside");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit(removeInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!writeInput(data, size)) {
        std::perror("cannot write the fuzz input");
        std::abort();
    }

    int handle = LoadPixelImage(inputPath().c_str());
    if (handle == -1) {
        const char* reason = GetPixelImageLoadError();
        require(reason != nullptr && reason[0] != '\0', "a refusal comes with a reason");
        return 0;
    }

    int width = -1, height = -1;
    require(GetPixelImageSize(handle, &width, &height) == 0, "a live image has a size");
    require(width > 0 && height > 0, "a loaded image has pixels");
    require(static_cast<long long>(width) * height <= (1LL << 24), "at most 2^24 pixels are kept");

    readEveryPixel(handle, width, height);

    require(DeletePixelImage(handle) == 0, "a live image is deleted");
    require(DeletePixelImage(handle) == -1, "a deleted handle is dead");
    return 0;
}
