// The default font: a fixed-pitch Japanese Gothic face through fontconfig, drawn by
// FreeType as 1-bit glyphs into the back buffer.
#include "platform/font.h"
#include "platform/layer_state.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/testing.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <locale.h>
#include <string>

namespace {

constexpr int defaultSize = 16;
constexpr int defaultThickness = 6;
constexpr std::size_t textBufferSize = 2048;
constexpr long farAway = 1L << 24;

// The face, looked up and opened on first use; a failure is remembered too.
struct FontFace {
    bool tried = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string file;
    std::string family;
};

// The settings asked for, and the font built from them (if any).
struct DefaultFont {
    int size = defaultSize;
    int thickness = defaultThickness;
    bool built = false;
    int builtSize = 0;
    int builtThickness = 0;
    int ascent = 0;
};

FontFace& fontFace()
{
    static FontFace face;
    return face;
}

DefaultFont& defaultFont()
{
    static DefaultFont font;
    return font;
}

// fontconfig's best match for the pattern, if acceptable: for a named family only a
// face of that family (fontconfig always answers with something), for "lang=ja" only
// a face that covers Japanese.
std::string matchFontFile(FcConfig* config, const char* pattern, const char* requiredFamily, bool needsJapanese,
                          std::string* family, int* index)
{
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!query) return "";
    FcConfigSubstitute(config, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, query, &result);
    FcPatternDestroy(query);
    if (!match) return "";

    bool accepted = true;
    if (requiredFamily) {
        accepted = false;
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(requiredFamily)) == 0) accepted = true;
    }
    if (needsJapanese) {
        FcLangSet* langs = nullptr;
        accepted = accepted && FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch
            && FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
    }
    std::string file;
    FcChar8* path = nullptr;
    if (accepted && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file = reinterpret_cast<const char*>(path);
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) *family = reinterpret_cast<const char*>(name);
        // A collection file holds several faces; fontconfig says which one matched.
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
    return file;
}

FT_Face loadFace()
{
    FontFace& f = fontFace();
    if (f.tried) return f.face;
    f.tried = true;
    if (FT_Init_FreeType(&f.library) != 0) {
        f.library = nullptr;
        return nullptr;
    }
    // A configuration of our own, dropped once the file is known: fontconfig's shared
    // one would stay allocated for the whole run.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return nullptr;
    struct Choice {
        const char* pattern;
        const char* family;
        bool japanese;
    };
    const Choice choices[] = {
        {"IPAGothic", "IPAGothic", false},
        {"monospace:lang=ja", nullptr, true},
        {"monospace", nullptr, false},
    };
    for (const Choice& choice : choices) {
        std::string family;
        int index = 0;
        const std::string file = matchFontFile(config, choice.pattern, choice.family, choice.japanese, &family, &index);
        FT_Face face = nullptr;
        if (file.empty() || FT_New_Face(f.library, file.c_str(), index, &face) != 0) continue;
        f.face = face;
        f.file = file;
        f.family = family;
        break;
    }
    FcConfigDestroy(config);
    return f.face;
}

// The cell is exactly `size` rows; the ascent takes the face's share of it. FreeType's
// own rounded size metrics would make the cell a row or two taller.
int ascentFor(FT_Face face, int size)
{
    const int span = face->ascender - face->descender;
    if (span <= 0) return static_cast<int>(face->size->metrics.ascender >> 6);
    return static_cast<int>(std::lround(static_cast<double>(size) * face->ascender / span));
}

bool buildFont(DefaultFont& font)
{
    FT_Face face = loadFace();
    if (!face || font.size <= 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font.size)) != 0) return false;
    font.built = true;
    font.builtSize = font.size;
    font.builtThickness = font.thickness;
    font.ascent = ascentFor(face, font.size);
    return true;
}

// Drops the font when the settings have moved away from it and builds their own,
// unless the window has been closed: from then on no font is built any more.
void refreshFont()
{
    DefaultFont& font = defaultFont();
    if (font.built && font.builtSize == font.size && font.builtThickness == font.thickness) return;
    font.built = false;
    if (layerStarted() && layerWindowClosed()) return;
    buildFont(font);
}

// Weight is thickness x 100 with 400 normal. A regular face's 1-bit glyphs already
// read as weight 400 to 500, so only 600 and above are thickened, up to FreeType's
// own synthetic bold at 700 and beyond it for heavier weights.
FT_Pos emboldenStrength(FT_Face face, int thickness)
{
    if (thickness < 6) return 0;
    const FT_Pos bold = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
    return bold * (thickness - 5) / 2;
}

// The next character of UTF-8 text; a byte that starts no valid sequence stands alone.
char32_t nextCharacter(const unsigned char*& p)
{
    const unsigned char lead = *p++;
    int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
    if (lead < 0x80 || extra == 0) return lead < 0x80 ? lead : 0xFFFD;
    char32_t c = lead & (0x3F >> extra);
    const unsigned char* q = p;
    for (; extra > 0; --extra, ++q) {
        if ((*q & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (*q & 0x3F);
    }
    p = q;
    return c;
}

void drawGlyph(const FT_Bitmap& bitmap, int left, int top, unsigned int colour)
{
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (unsigned int row = 0; row < bitmap.rows; ++row) {
        const unsigned char* bits = bitmap.buffer + static_cast<std::size_t>(row) * pitch;
        for (unsigned int col = 0; col < bitmap.width; ++col) {
            const bool set = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (bits[col >> 3] & (0x80 >> (col & 7))) != 0
                                                                     : bits[col] >= 128;
            if (set) putBackBufferPixel(left + static_cast<int>(col), top + static_cast<int>(row), colour);
        }
    }
}

void drawText(const DefaultFont& font, int x, int y, unsigned int colour, const char* text)
{
    FT_Face face = fontFace().face;
    const FT_Pos strength = emboldenStrength(face, font.builtThickness);
    // Every character advances half the size, whatever the face says.
    const int advance = font.builtSize / 2;
    const long baseline = static_cast<long>(y) + font.ascent;
    long pen = x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        const char32_t c = nextCharacter(p);
        if (c != U' ' && FT_Load_Char(face, c, FT_LOAD_TARGET_MONO | (strength ? 0 : FT_LOAD_RENDER)) == 0) {
            FT_GlyphSlot slot = face->glyph;
            bool ready = slot->format == FT_GLYPH_FORMAT_BITMAP;
            if (!ready) {
                if (strength && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, strength);
                ready = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0;
            }
            // Far outside any back buffer nothing shows; skipping keeps the sums in range.
            const long left = pen + slot->bitmap_left, top = baseline - slot->bitmap_top;
            if (ready && left > -farAway && left < farAway && top > -farAway && top < farAway)
                drawGlyph(slot->bitmap, static_cast<int>(left), static_cast<int>(top), colour);
        }
        pen += advance;
    }
}

locale_t numericCLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

} // namespace

int formatTextV(char* out, std::size_t size, const char* format, std::va_list args)
{
    if (size == 0) return -1;
    out[0] = '\0';
    if (!format) return -1;
    const locale_t c = numericCLocale();
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
    const int n = std::vsnprintf(out, size, format, args);
    if (c) uselocale(previous);
    if (n < 0) out[0] = '\0';
    return n;
}

int formatText(char* out, std::size_t size, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const int n = formatTextV(out, size, format, args);
    va_end(args);
    return n;
}

int SetDefaultFontSize(int size)
{
    defaultFont().size = size == -1 ? defaultSize : size;
    refreshFont();
    return 0;
}

int SetDefaultFontThickness(int thickness)
{
    defaultFont().thickness = thickness == -1 ? defaultThickness : thickness;
    refreshFont();
    return 0;
}

int DrawFormattedText(int x, int y, unsigned int colour, const char* format, ...)
{
    refreshFont();
    const DefaultFont& font = defaultFont();
    if (!font.built || !format) return -1;
    char text[textBufferSize];
    std::va_list args;
    va_start(args, format);
    formatTextV(text, sizeof text, format, args);
    va_end(args);
    // The face is shared by every style; set this font's size on it before drawing.
    if (FT_Set_Pixel_Sizes(fontFace().face, 0, static_cast<FT_UInt>(font.builtSize)) != 0) return -1;
    drawText(font, x, y, colour, text);
    return 0;
}

void releaseDefaultFont()
{
    defaultFont().built = false;
    FontFace& f = fontFace();
    if (f.face) FT_Done_Face(f.face);
    if (f.library) FT_Done_FreeType(f.library);
    f = FontFace();
}

void resetDefaultFont()
{
    defaultFont() = DefaultFont();
}

bool defaultFontBuilt()
{
    return defaultFont().built;
}

DefaultFontFace defaultFontFace()
{
    const FontFace& f = fontFace();
    loadFace();
    return {f.file.c_str(), f.family.c_str()};
}

bool defaultFaceMetrics(int size, int* ascender, int* descender)
{
    FT_Face face = loadFace();
    if (!face || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) return false;
    *ascender = ascentFor(face, size);
    *descender = size - *ascender;
    return true;
}
