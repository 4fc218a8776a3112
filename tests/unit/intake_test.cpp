#include <cmath>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "comparer/correlation.h"
#include "comparer/intake.h"
#include "comparer/verdict.h"
#include "platform/platform.h"
#include "tests/support/picture_files.h"
#include "tests/unit/comparison_helpers.h"

namespace {

double magnitude(const std::uint8_t* rgb)
{
    return std::sqrt(static_cast<double>(rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2]));
}

std::vector<double> magnitudesOf(const RgbPicture& picture)
{
    std::vector<double> grid(gridSize);
    for (int i = 0; i < gridSize; ++i) {
        grid[i] = magnitude(&picture.rgb[i * 3]);
    }
    return grid;
}

double windowSumOf(const std::vector<double>& picture)
{
    static Grid grid;
    std::copy(picture.begin(), picture.end(), grid);
    return windowSum(grid);
}

void setPixel(RgbPicture& picture, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::uint8_t* p = &picture.rgb[(y * picture.width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

// Each test works in a fresh directory of its own, where "1.jpg" and "2.jpg" live.
class Intake : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearComparisonState();
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        directory = makeTempDir();
        ASSERT_EQ(chdir(directory.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous), 0); }

    static void expectGrid(const double* grid, const std::vector<double>& expected, const char* what)
    {
        for (int i = 0; i < gridSize; ++i) {
            ASSERT_EQ(grid[i], expected[i]) << what << ": row " << i / gridSide << ", column " << i % gridSide;
        }
    }

    char previous[4096] = {};
    std::string directory;
};

TEST_F(Intake, MagnitudesOfKnownPixelsInTheirRowAndColumn)
{
    // Every pixel tells its own column and row; a few carry the values worth naming.
    RgbPicture picture = makeFlatPicture(256, 256, 0, 0, 0);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            setPixel(picture, x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7);
        }
    }
    struct Named {
        int x, y;
        std::uint8_t r, g, b;
        double magnitude;
    };
    const Named named[] = {
        {0, 0, 255, 255, 255, 441.6729559300637},
        {255, 0, 3, 4, 0, 5.0},
        {0, 255, 1, 1, 1, 1.7320508075688772},
        {255, 255, 0, 0, 0, 0.0},
        {17, 200, 100, 100, 100, 173.20508075688772},
    };
    for (const Named& n : named) {
        setPixel(picture, n.x, n.y, n.r, n.g, n.b);
    }
    writePng("1.jpg", picture); // a PNG by its content, whatever its name
    Refusals refusals;
    const PictureSize size = loadMagnitudes("1.jpg", magnitudes1, refusals);
    EXPECT_EQ(refusals.count, 0);
    EXPECT_EQ(size.width, 256);
    EXPECT_EQ(size.height, 256);
    expectGrid(magnitudes1, magnitudesOf(picture), "PNG as 1.jpg");
    for (const Named& n : named) {
        EXPECT_EQ(magnitudes1[n.y * gridSide + n.x], n.magnitude) << n.x << ", " << n.y;
    }
}

TEST_F(Intake, JpegPixelsAreLibjpegsPixels)
{
    writeJpeg("2.jpg", makeTestPicture(256, 256, 3));
    const RgbPicture reference = decodeWithDjpeg("2.jpg");
    Refusals refusals;
    loadMagnitudes("2.jpg", magnitudes2, refusals);
    EXPECT_EQ(refusals.count, 0);
    expectGrid(magnitudes2, magnitudesOf(reference), "colour JPEG");
}

TEST_F(Intake, FlatGreyJpegOf100GivesTheRootOf30000)
{
    // A flat block holds only its DC term, which quantises without loss: 100 comes back.
    JpegOptions grey;
    grey.grey = true;
    writeJpeg("1.jpg", makeFlatPicture(256, 256, 100, 100, 100), grey);
    Refusals refusals;
    loadMagnitudes("1.jpg", magnitudes1, refusals);
    EXPECT_EQ(refusals.count, 0);
    expectGrid(magnitudes1, std::vector<double>(gridSize, 173.20508075688772), "grey JPEG");
}

TEST_F(Intake, RefusalsNameTheFileAndTheReasonAndBothAreTold)
{
    struct Case {
        const char* what;
        void (*makeFirst)();
        void (*makeSecond)();
        std::vector<std::string> lines;
    };
    const auto good = [] { writeJpeg("1.jpg", makeTestPicture(256, 256)); };
    const auto goodSecond = [] { writeJpeg("2.jpg", makeTestPicture(256, 256, 2)); };
    const auto none = [] {};
    const Case cases[] = {
        {"1.jpg missing", none, goodSecond, {"1.jpg: cannot open: No such file or directory"}},
        {"2.jpg 300 x 200", good, [] { writeJpeg("2.jpg", makeTestPicture(300, 200)); },
         {"2.jpg: 300 x 200 pixels; 256 x 256 expected"}},
        {"2.jpg no picture", good, [] { writeBytes("2.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}); },
         {"2.jpg: not a picture in a format this program reads"}},
        {"1.jpg CMYK", [] { writeCmykJpeg("1.jpg", 256, 256); }, goodSecond,
         {"1.jpg: a CMYK JPEG, which this program does not read"}},
        {"both", [] { writePng("1.jpg", makeTestPicture(256, 255)); }, none,
         {"1.jpg: 256 x 255 pixels; 256 x 256 expected", "2.jpg: cannot open: No such file or directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearComparisonState();
        unlink("1.jpg");
        unlink("2.jpg");
        c.makeFirst();
        c.makeSecond();
        Refusals refusals;
        EXPECT_EQ(prepareGrids(refusals), static_cast<int>(c.lines.size()));
        ASSERT_EQ(refusals.count, static_cast<int>(c.lines.size()));
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            EXPECT_EQ(refusals.lines[k], c.lines[k]);
        }
        // Nothing after the intake runs on a refused pair.
        EXPECT_EQ(windowSum1, 0.0);
        EXPECT_EQ(windowSum2, 0.0);
        EXPECT_EQ(energy1, 0.0);
        EXPECT_EQ(energy2, 0.0);
    }
}

// No pixel image outlives the intake, whether a picture was taken or refused.
TEST_F(Intake, LeavesNoPixelImageAlive)
{
    writeJpeg("1.jpg", makeTestPicture(256, 256));
    writeJpeg("2.jpg", makeTestPicture(300, 200));
    const int probe = LoadPixelImage("1.jpg");
    ASSERT_NE(probe, -1);
    ASSERT_EQ(DeletePixelImage(probe), 0);

    Refusals refusals;
    EXPECT_EQ(prepareGrids(refusals), 1);
    writeJpeg("2.jpg", makeTestPicture(256, 256, 2));
    Refusals none;
    clearComparisonState();
    EXPECT_EQ(prepareGrids(none), 0);

    const int after = LoadPixelImage("1.jpg");
    ASSERT_NE(after, -1);
    int width = 0, height = 0;
    for (int handle = 0; handle <= after + 16; ++handle) {
        if (handle != after) {
            EXPECT_EQ(GetPixelImageSize(handle, &width, &height), -1) << "handle " << handle << " alive";
        }
    }
    EXPECT_EQ(DeletePixelImage(after), 0);
}

// Through prepareGrids from real files: the window sums as read, the darker picture
// brought up, centred copies and energies of the equalised grids.
TEST_F(Intake, PrepareGridsEqualisesThePictureDarkerInTheWindow)
{
    const RgbPicture bright = makeTestPicture(256, 256, 4);
    RgbPicture dark = bright;
    for (std::uint8_t& v : dark.rgb) {
        v = static_cast<std::uint8_t>(v / 2);
    }
    writePng("1.jpg", bright);
    writePng("2.jpg", dark);
    const std::vector<double> read1 = magnitudesOf(bright);
    const std::vector<double> read2 = magnitudesOf(dark);

    Refusals refusals;
    ASSERT_EQ(prepareGrids(refusals), 0);
    EXPECT_EQ(windowSum1, windowSumOf(read1));
    EXPECT_EQ(windowSum2, windowSumOf(read2));
    ASSERT_LT(windowSum2, windowSum1);
    expectGrid(magnitudes1, read1, "picture 1, the brighter, as read");
    std::vector<double> equalised(gridSize);
    for (int i = 0; i < gridSize; ++i) {
        equalised[i] = std::fmin((read2[i] / windowSum2) * windowSum1, clampMagnitude);
    }
    expectGrid(magnitudes2, equalised, "picture 2, brought up");

    std::vector<double> centred1(read1), centred2(equalised);
    double mean1 = 0.0, mean2 = 0.0;
    centreGrids(256, 256, mean1, mean2);
    for (int i = 0; i < gridSize; ++i) {
        centred1[i] -= mean1;
        centred2[i] -= mean2;
    }
    expectGrid(spectrum1Re, centred1, "centred picture 1");
    expectGrid(spectrum2Re, centred2, "centred picture 2");
    EXPECT_EQ(energy1, gridEnergy(spectrum1Re, mean1));
    EXPECT_EQ(energy2, gridEnergy(spectrum2Re, mean2));
}

// The same picture twice, black in its brightness window: both grids stay as read and
// the pair scores S / (m + S) like any identical pair, not "(completely different)".
TEST_F(Intake, SamePictureWithABlackWindowScoresAsAnIdenticalPair)
{
    RgbPicture picture = makeTestPicture(256, 256, 5);
    for (int y = 128; y <= 191; ++y) {
        for (int x = 64; x <= 191; ++x) {
            setPixel(picture, x, y, 0, 0, 0);
        }
    }
    writePng("1.jpg", picture);
    writePng("2.jpg", picture);
    const std::vector<double> read = magnitudesOf(picture);

    Refusals refusals;
    ASSERT_EQ(prepareGrids(refusals), 0);
    EXPECT_EQ(windowSum1, 0.0);
    expectGrid(magnitudes1, read, "picture 1");
    expectGrid(magnitudes2, read, "picture 2");
    computeCorrelation();
    const double coefficient = findCoefficient();
    EXPECT_NEAR(coefficient, selfScore(read), 1e-12);
    EXPECT_STRNE(chooseVerdict(coefficient).text, "(completely different)");
}

} // namespace
