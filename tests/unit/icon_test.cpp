#include "platform/icon.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

std::uint32_t field32(const unsigned char* p, int at)
{
    return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

int field16(const unsigned char* p, int at)
{
    return p[at] | p[at + 1] << 8;
}

TEST(WindowIcon, ResourceIsOne32By32TwentyFourBitIconImage)
{
    std::size_t size = 1;
    const unsigned char* icon = FindIconResource(101, &size);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(size, 3240u);
    EXPECT_EQ(field32(icon, 0), 40u);  // header size
    EXPECT_EQ(field32(icon, 4), 32u);  // width
    EXPECT_EQ(field32(icon, 8), 64u);  // colour and mask
    EXPECT_EQ(field16(icon, 12), 1);   // planes
    EXPECT_EQ(field16(icon, 14), 24);  // bits per pixel
    EXPECT_EQ(field32(icon, 16), 0u);  // no compression
    EXPECT_EQ(field32(icon, 32), 0u);  // no palette

    std::uint8_t rgba[32 * 32 * 4];
    ASSERT_TRUE(decodeIconImage(icon, size, rgba));
    auto alpha = [&](int x, int y) { return rgba[(y * 32 + x) * 4 + 3]; };
    // Rounded corners show through; the middle is solid and more than one colour.
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0) << x << ", " << y;
    std::set<std::uint32_t> colours;
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) {
            EXPECT_EQ(alpha(x, y), 255);
            std::uint32_t c;
            std::memcpy(&c, rgba + (y * 32 + x) * 4, 4);
            colours.insert(c);
        }
    EXPECT_GE(colours.size(), 3u);
}

TEST(WindowIcon, NoOtherResource)
{
    for (int id : {0, 1, 100, 102, -1}) {
        std::size_t size = 1;
        EXPECT_EQ(FindIconResource(id, &size), nullptr) << id;
        EXPECT_EQ(size, 0u) << id;
    }
}

// A hand-made icon image: pixel (x, y) is (R, G, B) = (x, y, x ^ y), masked where x == y.
std::vector<unsigned char> syntheticIcon()
{
    std::vector<unsigned char> image(3240, 0);
    const unsigned char header[] = {40, 0, 0, 0, 32, 0, 0, 0, 64, 0, 0, 0, 1, 0, 24, 0};
    std::memcpy(image.data(), header, sizeof header);
    for (int y = 0; y < 32; ++y) {
        const int stored = 31 - y; // bottom-up
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &image[40 + (stored * 32 + x) * 3];
            p[0] = static_cast<unsigned char>(x ^ y);
            p[1] = static_cast<unsigned char>(y);
            p[2] = static_cast<unsigned char>(x);
        }
        image[40 + 3072 + stored * 4 + y / 8] = static_cast<unsigned char>(0x80 >> (y % 8));
    }
    return image;
}

TEST(WindowIcon, DecodesUprightWithTheMaskAsAlpha)
{
    const std::vector<unsigned char> image = syntheticIcon();
    std::uint8_t rgba[32 * 32 * 4];
    ASSERT_TRUE(decodeIconImage(image.data(), image.size(), rgba));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* p = rgba + (y * 32 + x) * 4;
            ASSERT_EQ(p[0], x) << x << ", " << y;
            ASSERT_EQ(p[1], y) << x << ", " << y;
            ASSERT_EQ(p[2], x ^ y) << x << ", " << y;
            ASSERT_EQ(p[3], x == y ? 0 : 255) << x << ", " << y;
        }
}

TEST(WindowIcon, RefusesOtherForms)
{
    std::uint8_t rgba[32 * 32 * 4];
    const std::vector<unsigned char> good = syntheticIcon();
    EXPECT_FALSE(decodeIconImage(good.data(), good.size() - 1, rgba));
    EXPECT_FALSE(decodeIconImage(nullptr, good.size(), rgba));
    const struct {
        int at;
        unsigned char value;
    } changes[] = {{0, 12}, {4, 16}, {8, 32}, {12, 2}, {14, 32}, {16, 1}, {32, 16}};
    for (const auto& change : changes) {
        std::vector<unsigned char> bad = good;
        bad[change.at] = change.value;
        EXPECT_FALSE(decodeIconImage(bad.data(), bad.size(), rgba)) << "byte " << change.at;
    }
}

} // namespace
