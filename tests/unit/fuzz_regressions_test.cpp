// Inputs the fuzzer found that once crashed, leaked or outlasted its timeout, kept in
// tests/fixtures/fuzz-regressions/ once fixed. Each must now give either a refusal
// with its reason or a whole picture; the file's name says what it once did.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

std::vector<std::string> regressionFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(QUILLMERE_FIXTURE_DIR "/fuzz-regressions"))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

TEST(FuzzRegressions, EachIsRefusedWithAReasonOrLoadsWhole)
{
    const std::vector<std::string> files = regressionFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto start = std::chrono::steady_clock::now();
        const int handle = LoadPixelImage(file.c_str());
        if (handle == -1) {
            EXPECT_STRNE(GetPixelImageLoadError(), "");
            continue;
        }
        int width = 0, height = 0;
        ASSERT_EQ(GetPixelImageSize(handle, &width, &height), 0);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        int r, g, b, a, unread = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                unread += ReadImagePixel(handle, x, y, &r, &g, &b, &a) != 0;
        EXPECT_EQ(unread, 0);
        EXPECT_EQ(DeletePixelImage(handle), 0);
        std::printf("[ measured ] %s: %d x %d in %.3f s\n", file.c_str(), width, height,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

} // namespace
