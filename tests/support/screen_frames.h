#pragma once
// The screens as they should look, drawn here from their layout with the layer's own
// text and box drawing, for comparison with the frames a window really shows.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/picture_files.h"

// The drawing area.
constexpr int frameWidth = 226;
constexpr int frameHeight = 130;

struct TextAt {
    int x, y;
    int size, thickness;
    std::string text;
};

// The texts of a progress screen showing `label`, and of the result screen showing
// `value` (already formatted, e.g. "0.97") and the verdict `verdict` at `verdictX`.
std::vector<TextAt> progressScreenTexts(const std::string& label);
std::vector<TextAt> resultScreenTexts(const std::string& value, const std::string& verdict, int verdictX);

// Draws the thumbnails of magnitudes1 and magnitudes2 and the texts into the
// back buffer (cleared first, and cleared again after) and returns what it holds.
// The back buffer must exist.
RgbPicture expectedScreen(const std::vector<TextAt>& texts);

// The five screens ("0/3" to "3/3", then the result) of a run on the pictures
// "1.jpg" and "2.jpg" in `folder`, the grids and the coefficient worked out in this
// process from the same files. The back buffer must exist.
std::vector<RgbPicture> expectedRunScreens(const std::string& folder);

// The smallest box holding every pixel `text` sets, drawn alone: left, top, right,
// bottom inclusive; all -1 when it sets none.
struct Box {
    int left, top, right, bottom;
};
Box textBox(const TextAt& text);

// A frame seen on the screen compared with an expected one, channel by channel at
// the precision of a back buffer of `depth` bits (16: the top 5, 6, 5 bits).
::testing::AssertionResult presentedAs(const RgbPicture& expected, const RgbPicture& seen, int depth);
bool looksLike(const RgbPicture& expected, const RgbPicture& seen, int depth);
