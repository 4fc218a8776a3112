// Writes the fuzzer's seeds: valid and damaged pictures of every format the loader
// reads, one directory per format, all made by the tests' own writers. Every valid
// seed is loaded back, so that a seed which no decoder accepts is caught here and
// not left to waste the fuzzing time.
//   make_corpus DIR      writes DIR/bmp, DIR/jpeg, DIR/png, DIR/bgra, DIR/tga, DIR/dds
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/platform.h"
#include "tests/support/hostile_files.h"
#include "tests/support/picture_files.h"

namespace {

struct Seed {
    std::string name;
    Bytes bytes;
    int width = 0, height = 0; // > 0: a valid picture that must load at this size
};

// Damage that keeps the start of the file, so that the same decoder still takes it.
// `valid` is a copy: it may be an element of `seeds`, which grows here.
void addDamaged(std::vector<Seed>& seeds, const Seed valid, std::size_t headerSize)
{
    const Bytes& b = valid.bytes;
    seeds.push_back({valid.name + "-cut-header", truncated(b, headerSize / 2)});
    seeds.push_back({valid.name + "-cut-after-header", truncated(b, headerSize + 1)});
    seeds.push_back({valid.name + "-cut-half", truncated(b, b.size() / 2)});
    seeds.push_back({valid.name + "-cut-last", truncated(b, b.size() - 1)});
    // A few bytes past the header set to values a writer would not choose.
    Bytes flipped = b;
    unsigned state = 12345;
    for (int i = 0; i < 8 && flipped.size() > headerSize; ++i) {
        state = state * 1103515245u + 12345u;
        flipped[headerSize + state % (flipped.size() - headerSize)] ^= 0xff;
    }
    seeds.push_back({valid.name + "-flipped", flipped});
}

std::vector<Seed> bmpSeeds()
{
    std::vector<Seed> seeds;
    for (int bits : {24, 16}) {
        Seed s{"bmp" + std::to_string(bits), encodeBmp(makeTestPicture(13, 7, bits), bits), 13, 7};
        seeds.push_back(s);
        addDamaged(seeds, s, 54);
    }
    Bytes huge = encodeBmp(makeTestPicture(8, 8), 24);
    setBmpSize(huge, 65500, 65500);
    seeds.push_back({"bmp-huge", huge});
    Bytes topDown = encodeBmp(makeTestPicture(8, 8), 24);
    setBmpSize(topDown, 8, -8);
    seeds.push_back({"bmp-top-down", topDown});
    return seeds;
}

std::vector<Seed> jpegSeeds()
{
    std::vector<Seed> seeds;
    const RgbPicture picture = makeTestPicture(19, 11, 3);
    for (JpegSampling sampling : {JpegSampling::s444, JpegSampling::s422, JpegSampling::s420, JpegSampling::s440}) {
        for (bool progressive : {false, true}) {
            JpegOptions options;
            options.quality = 75;
            options.sampling = sampling;
            options.progressive = progressive;
            std::string name = std::string("jpeg-") + samplingName(sampling) + (progressive ? "-progressive" : "");
            seeds.push_back({name, encodeJpeg(picture, options), 19, 11});
        }
    }
    JpegOptions grey;
    grey.grey = true;
    seeds.push_back({"jpeg-grey", encodeJpeg(picture, grey), 19, 11});
    // The damage hits the tables and the scan; about 600 bytes of headers come first.
    addDamaged(seeds, seeds[4], 600);
    addDamaged(seeds, seeds[5], 600);
    Bytes huge = encodeJpeg(picture);
    patchJpegSize(huge, 65500, 65500);
    seeds.push_back({"jpeg-huge", huge});
    return seeds;
}

std::vector<Seed> pngSeeds()
{
    std::vector<Seed> seeds;
    const RgbPicture picture = makeTestPicture(9, 5, 4);
    struct Kind {
        const char* name;
        PngColour colour;
        int depth;
        bool interlace;
    };
    const Kind kinds[] = {
        {"rgb8", PngColour::rgb, 8, false},         {"rgb16", PngColour::rgb, 16, false},
        {"rgba8", PngColour::rgbAlpha, 8, false},   {"grey1", PngColour::grey, 1, false},
        {"grey4", PngColour::grey, 4, true},        {"grey16", PngColour::grey, 16, false},
        {"greyalpha8", PngColour::greyAlpha, 8, false}, {"palette2", PngColour::palette, 2, false},
        {"palette8", PngColour::palette, 8, true},  {"rgb8-adam7", PngColour::rgb, 8, true},
    };
    for (const Kind& kind : kinds) {
        PngOptions options;
        options.colour = kind.colour;
        options.bitDepth = kind.depth;
        options.interlace = kind.interlace;
        // Palette pictures need few colours: a flat one fits any depth.
        const RgbPicture source = kind.colour == PngColour::palette ? makeFlatPicture(9, 5, 10, 200, 30) : picture;
        seeds.push_back({std::string("png-") + kind.name, encodePng(source, options), 9, 5});
    }
    addDamaged(seeds, seeds[0], 33);
    addDamaged(seeds, seeds[9], 33);
    Bytes huge = encodePng(picture);
    setPngSize(huge, 1u << 20, 1u << 20);
    seeds.push_back({"png-huge", huge});
    seeds.push_back({"png-idat-bomb", pngIdatBomb(4 << 20)});
    seeds.push_back({"png-text-bomb", pngTextBomb(4 << 20)});
    seeds.push_back({"png-profile-bomb", pngProfileBomb(4 << 20)});
    return seeds;
}

std::vector<Seed> bgraSeeds()
{
    std::vector<Seed> seeds;
    Seed s{"bgra", encodeBgra(makeTestPicture(7, 6, 5)), 7, 6};
    seeds.push_back(s);
    addDamaged(seeds, s, 12);
    Bytes huge = s.bytes;
    setBgraSize(huge, 0xffffffffu, 0xffffffffu);
    seeds.push_back({"bgra-huge", huge});
    Bytes empty = s.bytes;
    setBgraSize(empty, 0, 6);
    seeds.push_back({"bgra-no-width", empty});
    return seeds;
}

std::vector<Seed> tgaSeeds()
{
    std::vector<Seed> seeds;
    for (bool rle : {false, true}) {
        Seed s{rle ? "tga-rle" : "tga", encodeTga(makeTestPicture(11, 4, 6), rle), 11, 4};
        seeds.push_back(s);
        addDamaged(seeds, s, 18);
    }
    Bytes huge = encodeTga(makeTestPicture(4, 4), true);
    setTgaSize(huge, 65535, 65535);
    seeds.push_back({"tga-huge", huge});
    return seeds;
}

std::vector<Seed> ddsSeeds()
{
    std::vector<Seed> seeds;
    const RgbPicture picture = makeTestPicture(12, 8, 7);
    for (DdsFormat format : {DdsFormat::bgr24, DdsFormat::bgra32, DdsFormat::dxt1, DdsFormat::dxt3, DdsFormat::dxt5}) {
        Seed s{std::string("dds-") + ddsFormatName(format), encodeDds(picture, format), 12, 8};
        seeds.push_back(s);
        addDamaged(seeds, s, 128);
        Bytes huge = s.bytes;
        setDdsSize(huge, 1u << 30, 1u << 30);
        seeds.push_back({s.name + "-huge", huge});
    }
    return seeds;
}

// The picture written to `path` must load at its own size.
bool loadsAtSize(const std::string& path, const Seed& seed)
{
    int handle = LoadPixelImage(path.c_str());
    if (handle == -1) {
        std::fprintf(stderr, "make_corpus: %s does not load: %s\n", path.c_str(), GetPixelImageLoadError());
        return false;
    }
    int width = 0, height = 0;
    GetPixelImageSize(handle, &width, &height);
    DeletePixelImage(handle);
    if (width != seed.width || height != seed.height) {
        std::fprintf(stderr, "make_corpus: %s loads as %d x %d, not %d x %d\n", path.c_str(), width, height,
                     seed.width, seed.height);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    struct Format {
        const char* name;
        std::vector<Seed> (*seeds)();
    };
    const Format formats[] = {{"bmp", bmpSeeds}, {"jpeg", jpegSeeds}, {"png", pngSeeds},
                              {"bgra", bgraSeeds}, {"tga", tgaSeeds}, {"dds", ddsSeeds}};
    mkdir(root.c_str(), 0755);
    bool good = true;
    int written = 0;
    for (const Format& format : formats) {
        const std::string dir = root + "/" + format.name;
        mkdir(dir.c_str(), 0755);
        for (const Seed& seed : format.seeds()) {
            const std::string path = dir + "/" + seed.name;
            writeBytes(path, seed.bytes);
            ++written;
            if (seed.width > 0)
                good = loadsAtSize(path, seed) && good;
        }
    }
    std::printf("make_corpus: %d seeds in %s\n", written, root.c_str());
    return good ? 0 : 1;
}
