/*
 * Checks text drawing by the exact set of pixels it changes, along with the default font's life
 * cycle and the formatting beneath it. Most tests set a style, draw grey text on a fresh pattern
 * and compare the resulting pixel set with another drawing or with the cells the text should
 * occupy. The font style, the back buffer, the locale and the environment outlive a single test,
 * so the fixture or the test itself puts them back. The later tests take fonts away, by closing
 * the window or by giving fontconfig another configuration, and check what still works.
 */
#include "platform/font.h"
#include "platform/layer_state.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "tests/unit/back_buffer_check.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Resets the font on both sides of a test, so that neither the style nor a font built earlier
// carries over. The helpers build on one another: drawOnPattern refills the pattern, draws, and
// lets changedPixels collect the result as a set that can be compared directly.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDefaultFont();
        createBackBuffer(226, 130, 16);
        fillWithPattern();
    }
    void TearDown() override
    {
        resetDefaultFont();
        destroyBackBuffer();
    }

    static void setStyle(int size, int thickness)
    {
        SetDefaultFontSize(size);
        SetDefaultFontThickness(thickness);
    }

    // The pixels that differ from the pattern; each must hold `colour`.
    static PixelSet changedPixels(unsigned int colour)
    {
        PixelSet changed;
        const BackBuffer& buffer = backBuffer();
        for (int y = 0; y < buffer.height; ++y)
            for (int x = 0; x < buffer.width; ++x) {
                // A pixel whose pattern code equals the text colour would count as untouched, so
                // the two must differ wherever text falls.
                if (backBufferPixel(x, y) == patternCode(x, y)) continue;
                // Requiring the full colour also rules out smoothed edges, which would leave mixed
                // shades.
                EXPECT_EQ(backBufferPixel(x, y), colour) << "at (" << x << ", " << y << ")";
                changed.insert({x, y});
            }
        return changed;
    }

    // Draws the text on a fresh pattern and returns what it set.
    static PixelSet drawOnPattern(int x, int y, const char* text)
    {
        fillWithPattern();
        const unsigned int grey = MakeColor(180, 180, 180);
        // The text goes through %s so that a percent sign in it would not be read as a conversion.
        EXPECT_EQ(DrawFormattedText(x, y, grey, "%s", text), 0) << text;
        return changedPixels(grey);
    }
};

// x and y are the top left corner of the first character's cell. The size is the height of a cell
// and twice its width.
struct TextCase {
    const char* text;
    int x, y, size, thickness;
};

// The screens' texts where the screens draw them, in their styles.
const TextCase screenTexts[] = {
    {"0/3", 102, 45, 14, 5},
    {"1/3", 102, 45, 14, 5},
    {"2/3", 102, 45, 14, 5},
    {"3/3", 102, 45, 14, 5},
    {"coefficient", 76, 35, 14, 5},
    {"0.97", 98, 55, 14, 5},
    {"(IDENTICAL)", 75, 85, 14, 5},
    {"(indistinguishable)", 45, 85, 14, 5},
    {"(resemble (to some degree))", 20, 85, 14, 5},
    {"(not resemble)", 66, 85, 14, 5},
    {"(completely different)", 37, 85, 14, 5},
    {"icon: Pardiel/ code: Vostrane", 45, 117, 10, 1},
};

// Depends on IPAGothic being installed. Ascent and descent must add up to exactly the requested
// size, since the other tests take the size as the height of a cell.
TEST_F(TextTest, FaceIsIpaGothicWithACellOfTheSize)
{
    const DefaultFontFace face = defaultFontFace();
    std::cout << "face: " << face.family << " from " << face.file << "\n";
    EXPECT_STREQ(face.family, "IPAGothic");
    for (int size : {10, 14, 16}) {
        int ascent = 0, descent = 0;
        ASSERT_TRUE(defaultFaceMetrics(size, &ascent, &descent));
        std::cout << "size " << size << ": ascent " << ascent << ", descent " << descent << "\n";
        EXPECT_EQ(ascent + descent, size);
        EXPECT_GT(ascent, descent);
    }
}

TEST_F(TextTest, ScreenTextsStayInTheirCellsAndChangeNothingElse)
{
    for (int depth : {16, 32}) {
        createBackBuffer(226, 130, depth);
        for (const TextCase& c : screenTexts) {
            SCOPED_TRACE(std::string(c.text) + ", depth " + std::to_string(depth));
            setStyle(c.size, c.thickness);
            const PixelSet drawn = drawOnPattern(c.x, c.y, c.text);
            // At size 14 each cell is 7 wide, so "0/3" at x 102 has cells starting at 102, 109 and
            // 116 and ends before 123.
            const int advance = c.size / 2;
            const int n = static_cast<int>(std::strlen(c.text));
            std::vector<int> perCell(n, 0);
            for (const auto& [x, y] : drawn) {
                EXPECT_TRUE(x >= c.x && x < c.x + n * advance && y >= c.y && y < c.y + c.size)
                    << "(" << x << ", " << y << ") outside the text's cells";
                // The check above does not stop the test when it fails, so x is tested again to
                // keep the index within perCell.
                if (x >= c.x && x < c.x + n * advance) ++perCell[(x - c.x) / advance];
            }
            // Each character lands in its own cell: something for every letter, nothing for a space.
            for (int i = 0; i < n; ++i) {
                if (c.text[i] == ' ')
                    EXPECT_EQ(perCell[i], 0) << "space at " << i;
                else
                    EXPECT_GT(perCell[i], 0) << "'" << c.text[i] << "' at " << i;
            }
        }
    }
}

TEST_F(TextTest, TextIsClippedAtEveryEdge)
{
    setStyle(14, 5);
    const char* text = "(IDENTICAL)";
    // The reference must lie wholly inside the buffer: 11 characters of 7 pixels reach from x 100
    // to 176, and the rows from 60 to 73. Were it empty, the comparisons below would prove
    // nothing.
    const PixelSet reference = drawOnPattern(100, 60, text);
    ASSERT_FALSE(reference.empty());
    const std::pair<int, int> places[] = {{-30, 60}, {100, -8}, {180, 60}, {100, 122}, {-40, -9}, {200, 125}, {300, 60}, {100, -40}};
    for (const auto& [x, y] : places) {
        PixelSet expected;
        for (const auto& [px, py] : reference) {
            // Moves the reference pixel to the new place and keeps it only if it is still in the
            // buffer. At (180, 60) the text would run to x 256, so only its first 46 columns can
            // remain; at (300, 60) and (100, -40) nothing is left.
            const int sx = px - 100 + x, sy = py - 60 + y;
            if (sx >= 0 && sx < 226 && sy >= 0 && sy < 130) expected.insert({sx, sy});
        }
        EXPECT_EQ(drawOnPattern(x, y, text), expected) << "at (" << x << ", " << y << ")";
    }
}

TEST_F(TextTest, StyleIsTheOneSetWhenDrawing)
{
    // The start and -1 both mean size 16, thickness 6.
    const PixelSet initial = drawOnPattern(10, 10, "0/3");
    // Moves away from the starting style first, so that the -1 values have something to undo.
    setStyle(14, 5);
    setStyle(-1, -1);
    EXPECT_EQ(drawOnPattern(10, 10, "0/3"), initial);
    setStyle(16, 6);
    EXPECT_EQ(drawOnPattern(10, 10, "0/3"), initial);

    setStyle(10, 1);
    const PixelSet small = drawOnPattern(10, 10, "0/3");
    setStyle(14, 5);
    const PixelSet large = drawOnPattern(10, 10, "0/3");
    EXPECT_NE(small, large);
    // Three characters at size 10 take 5 pixels each, hence 15 across and 10 down.
    for (const auto& [x, y] : small) EXPECT_TRUE(x < 10 + 15 && y < 10 + 10) << x << ", " << y;

    // Below weight 600 the face is drawn as it is; above it, thicker.
    setStyle(14, 1);
    EXPECT_EQ(drawOnPattern(10, 10, "0/3"), large);
    setStyle(14, 8);
    EXPECT_GT(drawOnPattern(10, 10, "0/3").size(), large.size());
}

TEST_F(TextTest, ReleasedFaceIsOpenedAgainForTheNextText)
{
    setStyle(14, 5);
    const PixelSet before = drawOnPattern(10, 10, "coefficient");
    // Drops the built font but not the style: size 14 and thickness 5 are not set again, yet the
    // next text must match.
    releaseDefaultFont();
    EXPECT_FALSE(defaultFontBuilt());
    EXPECT_EQ(drawOnPattern(10, 10, "coefficient"), before);
}

// SDL's dummy driver gives a window that can be closed without any display.
TEST_F(TextTest, NoFontIsBuiltOnceTheWindowIsClosed)
{
    // SDL reads the variable when its video part starts, so it is set only around InitLibrary and
    // does not reach later tests.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(InitLibrary(), 0);
    unsetenv("SDL_VIDEODRIVER");
    // Made again after InitLibrary, so that the buffer has the known size and depth whatever that
    // call set up.
    createBackBuffer(226, 130, 16);
    setStyle(14, 5);
    // Builds a font while the window is still open, which the check after the closing relies on.
    EXPECT_FALSE(drawOnPattern(10, 10, "0/3").empty());

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // The event has to carry the ID of the layer's own window to count as that window closing.
    close.window.windowID = SDL_GetWindowID(layerWindow());
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    // Pushing only queues the event. It has to be taken up during this wait, which the next line
    // confirms.
    WaitMilliseconds(5);
    ASSERT_TRUE(layerWindowClosed());

    // The font in use stays until the style changes; then none follows it.
    EXPECT_FALSE(drawOnPattern(10, 10, "0/3").empty());
    const unsigned int grey = MakeColor(180, 180, 180);
    // Size 14 is already in force, so 10 comes first to make a real change. Going back to 14 then
    // shows that the earlier font is not kept for reuse.
    for (int size : {10, 14}) {
        SetDefaultFontSize(size);
        EXPECT_FALSE(defaultFontBuilt());
        fillWithPattern();
        EXPECT_EQ(DrawFormattedText(10, 10, grey, "0/3"), -1) << size;
        EXPECT_TRUE(changedPixels(grey).empty()) << size;
    }
    EXPECT_EQ(ClearDrawTarget(), 0);
    // TearDown still resets the font and destroys the buffer after this, so both must work once
    // the library has ended.
    EndLibrary();
}

// While alive, fontconfig sees only the test's own configuration: the given font
// directory with the IPA faces refused, or no fonts at all.
class FontconfigOverride {
public:
    // A null fontDirectory writes no dir element, which leaves fontconfig without any fonts.
    explicit FontconfigOverride(const char* fontDirectory)
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quillmere-fc-XXXXXX";
        directory_ = mkdtemp(pattern) ? pattern : "";
        const std::string file = directory_ + "/fonts.conf";
        std::ofstream conf(file);
        conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        if (fontDirectory) conf << "  <dir>" << fontDirectory << "</dir>\n";
        // The cache goes into the temporary directory too, so it disappears with it and the user's
        // own cache is left alone.
        conf << "  <cachedir>" << directory_ << "</cachedir>\n"
             << "  <selectfont><rejectfont><glob>*japanese*</glob><glob>*ipa*</glob></rejectfont></selectfont>\n"
             << "</fontconfig>\n";
        // Closed before any font lookup, as the text may otherwise still sit in the stream's
        // buffer when fontconfig reads the file.
        conf.close();
        setenv("FONTCONFIG_FILE", file.c_str(), 1);
        // Lets go of a face found under the previous configuration, so that the next use searches
        // again.
        releaseDefaultFont();
    }
    ~FontconfigOverride()
    {
        // The variable goes first and the face second, so that the next lookup finds the normal
        // configuration. The error code keeps remove_all from throwing out of a destructor.
        unsetenv("FONTCONFIG_FILE");
        releaseDefaultFont();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

private:
    std::string directory_;
};

TEST_F(TextTest, WithoutAnyFaceTextFailsAndTheRestGoesOn)
{
    FontconfigOverride noFonts(nullptr);
    // A missing face shows as an empty file name, not a null pointer. Setting the style still
    // succeeds; only drawing text reports -1.
    EXPECT_STREQ(defaultFontFace().file, "");
    EXPECT_EQ(SetDefaultFontSize(14), 0);
    EXPECT_EQ(SetDefaultFontThickness(5), 0);
    const unsigned int grey = MakeColor(180, 180, 180);
    EXPECT_EQ(DrawFormattedText(10, 10, grey, "0/3"), -1);
    EXPECT_TRUE(changedPixels(grey).empty());
    EXPECT_EQ(DrawRect(0, 0, 2, 2, grey, 1), 0);
    EXPECT_EQ(backBufferPixel(1, 1), grey);
}

// Another face keeps the cell's top-left placement and the half-size advance.
TEST_F(TextTest, FallbackFaceAdvancesHalfTheSize)
{
    FontconfigOverride otherFonts("/usr/share/fonts");
    const DefaultFontFace face = defaultFontFace();
    if (!*face.file) GTEST_SKIP() << "no font but the IPA faces on this machine";
    std::cout << "fallback face: " << face.family << " from " << face.file << "\n";
    EXPECT_STRNE(face.family, "IPAGothic");
    setStyle(14, 5);
    const PixelSet whole = drawOnPattern(50, 40, "0/3");
    PixelSet pieces;
    for (int i = 0; i < 3; ++i) {
        const char one[] = {"0/3"[i], '\0'};
        // Draws each character alone at 50, 57 and 64. Their union equals the whole text only if
        // the advance is exactly 7, half of 14, and no pair of characters is drawn closer
        // together.
        const PixelSet piece = drawOnPattern(50 + 7 * i, 40, one);
        EXPECT_FALSE(piece.empty()) << one;
        pieces.insert(piece.begin(), piece.end());
    }
    EXPECT_EQ(whole, pieces);
}

TEST_F(TextTest, FormatIsPrintfWithAPoint)
{
    // 0.875 is exact in binary and lies halfway between two results, so it also pins the rounding:
    // the even last digit wins, giving 0.88.
    const std::pair<double, const char*> values[] = {{0.0, "0.00"}, {0.974, "0.97"}, {1.0, "1.00"}, {0.875, "0.88"}};
    char out[32];
    for (const auto& [value, text] : values) {
        formatText(out, sizeof out, "%.2f", value);
        EXPECT_STREQ(out, text);
    }
    formatText(out, sizeof out, "(IDENTICAL)");
    EXPECT_STREQ(out, "(IDENTICAL)");
}

TEST_F(TextTest, DecimalPointWhateverTheLocale)
{
    // Installed locales differ between machines, so the first one that can be set and really uses
    // a comma is taken.
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "nl_NL.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales)
        if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            chosen = name;
            break;
        }
    if (!chosen) {
        // The loop may have set a locale that turned out to have no decimal comma, so this is
        // needed even when none was chosen.
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    char local[32], out[32];
    // A control: plain snprintf must print the comma, or the point from formatText would prove
    // nothing.
    std::snprintf(local, sizeof local, "%.2f", 0.974);
    EXPECT_STREQ(local, "0,97") << chosen << " is not in force";
    formatText(out, sizeof out, "%.2f", 0.974);
    EXPECT_STREQ(out, "0.97") << chosen;

    setStyle(14, 5);
    fillWithPattern();
    const unsigned int grey = MakeColor(180, 180, 180);
    EXPECT_EQ(DrawFormattedText(98, 55, grey, "%.2f", 0.974), 0);
    const PixelSet formatted = changedPixels(grey);
    // The locale belongs to the whole process and is put back before the test ends. The reference
    // text goes through %s, so it does not depend on it.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(drawOnPattern(98, 55, "0.97"), formatted);
}

TEST_F(TextTest, OverlongOutputIsCutShort)
{
    // The 16 extra bytes keep their x unless formatText writes beyond the 2048 it is told about.
    char out[2048 + 16];
    std::memset(out, 'x', sizeof out);
    // As with snprintf, the result is the full length, cut or not: 5000 for the padded number, 1
    // for the bar and 4 for "tail".
    EXPECT_EQ(formatText(out, 2048, "%5000d|%s", 7, "tail"), 5005);
    EXPECT_EQ(std::strlen(out), 2047u);
    for (std::size_t i = 2048; i < sizeof out; ++i) ASSERT_EQ(out[i], 'x') << "written past the end at " << i;

    // Drawn, the text is cut to the 2047 characters that fit, of which only the first few show.
    setStyle(14, 5);
    fillWithPattern();
    const unsigned int grey = MakeColor(180, 180, 180);
    // Cutting the text is not an error, so the call still returns 0.
    EXPECT_EQ(DrawFormattedText(0, 0, grey, "%3000s", "end"), 0);
    for (const auto& [x, y] : changedPixels(grey)) EXPECT_LT(y, 14) << x;
}

} // namespace
