// Draws the window icon, two overlapping pictures on a dark tile, and writes it as a
// C++ source holding the icon image: a 40-byte bitmap header (height 64: colour plus
// mask), 32 x 32 pixels of bottom-up BGR and a 1-bit mask, 3240 bytes.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int side = 32;

struct Colour {
    std::uint8_t r, g, b;
};

bool inBox(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x < right && y >= top && y < bottom;
}

// The tile's rounded corners are left transparent.
bool transparent(int x, int y)
{
    constexpr int radius = 5;
    const int cx = x < radius ? radius : x >= side - radius ? side - radius - 1 : x;
    const int cy = y < radius ? radius : y >= side - radius ? side - radius - 1 : y;
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy > radius * radius;
}

Colour pixelAt(int x, int y)
{
    const bool first = inBox(x, y, 4, 5, 20, 21);
    const bool second = inBox(x, y, 12, 11, 28, 27);
    if (first && second) return {244, 240, 226};
    if (first) return {70, 172, 196};
    if (second) return {236, 168, 64};
    return {26, 34, 58};
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::vector<std::uint8_t> iconImage()
{
    constexpr std::uint32_t colourBytes = side * side * 3, maskBytes = side * side / 8;
    std::vector<std::uint8_t> out;
    put32(out, 40);              // header size
    put32(out, side);            // width
    put32(out, 2 * side);        // height of colour and mask together
    put16(out, 1);               // planes
    put16(out, 24);              // bits per pixel
    put32(out, 0);               // no compression
    put32(out, colourBytes + maskBytes);
    put32(out, 0);               // no resolution
    put32(out, 0);
    put32(out, 0);               // no palette
    put32(out, 0);
    // Rows bottom-up; 96 and 4 bytes are already multiples of four, so no padding.
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x) {
            const Colour c = transparent(x, y) ? Colour{0, 0, 0} : pixelAt(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
    // Mask bit 1: the screen shows through.
    for (int y = side - 1; y >= 0; --y)
        for (int byte = 0; byte < side / 8; ++byte) {
            std::uint8_t bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (transparent(byte * 8 + bit, y)) bits |= static_cast<std::uint8_t>(0x80 >> bit);
            out.push_back(bits);
        }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.cpp\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "w");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> image = iconImage();
    std::fprintf(file, "// Written by make_icon; edit resources/make_icon.cpp instead.\n");
    std::fprintf(file, "#include <cstddef>\n\n");
    std::fprintf(file, "extern const unsigned char windowIconImage[] = {");
    for (std::size_t i = 0; i < image.size(); ++i)
        std::fprintf(file, "%s0x%02x,", i % 16 ? " " : "\n    ", image[i]);
    std::fprintf(file, "\n};\nextern const std::size_t windowIconImageSize = sizeof windowIconImage;\n");
    return std::fclose(file) == 0 ? 0 : 1;
}
