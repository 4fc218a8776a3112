#pragma once
// Pixel checks on the back buffer that name the first pixel that differs.
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

// A code for every pixel that no drawing in the tests produces by chance.
inline std::uint32_t patternCode(int x, int y)
{
    return static_cast<std::uint32_t>(0x1234 + x * 31 + y * 977) & 0x7FFF;
}

inline void fillWithPattern()
{
    const BackBuffer& buffer = backBuffer();
    for (int y = 0; y < buffer.height; ++y)
        for (int x = 0; x < buffer.width; ++x) putBackBufferPixel(x, y, patternCode(x, y));
}

// Every pixel equals expected(x, y); the first that does not is reported.
inline ::testing::AssertionResult backBufferEquals(const std::function<std::uint32_t(int, int)>& expected)
{
    const BackBuffer& buffer = backBuffer();
    for (int y = 0; y < buffer.height; ++y)
        for (int x = 0; x < buffer.width; ++x)
            if (backBufferPixel(x, y) != expected(x, y))
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << ") is 0x" << std::hex << backBufferPixel(x, y)
                    << ", expected 0x" << expected(x, y);
    return ::testing::AssertionSuccess();
}
