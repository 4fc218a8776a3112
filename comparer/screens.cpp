/*
 * Composes each screen on the draw target, then presents it and empties the target for the next.
 * The font style is state shared between calls: drawing the credit line leaves the large style
 * set, which the texts drawn afterwards depend on.
 */
#include "comparer/screens.h"

#include "comparer/state.h"
#include "comparer/thumbnail.h"
#include "comparer/verdict.h"
#include "platform/platform.h"

namespace {

// Asked afresh before every text.
unsigned int textColour()
{
    return MakeColor(textGrey, textGrey, textGrey);
}

void setStyle(const TextStyle& style)
{
    SetDefaultFontSize(style.size);
    SetDefaultFontThickness(style.thickness);
}

void drawThumbnails()
{
    drawThumbnail(magnitudes1, firstThumbnailX);
    drawThumbnail(magnitudes2, secondThumbnailX);
}

void presentAndClear()
{
    PresentScreen();
    ClearDrawTarget();
}

} // namespace

// The constant texts go through "%s", so that each comes out character for character.

void drawCreditLine()
{
    setStyle(smallStyle);
    DrawFormattedText(creditLineX, creditLineY, textColour(), "%s", creditLine);
    setStyle(largeStyle);
}

void drawProgressScreen(const char* label, int waitMilliseconds)
{
    // Comes before the label, which needs the large style this call leaves behind.
    drawCreditLine();
    drawThumbnails();
    DrawFormattedText(countX, countY, textColour(), "%s", label);
    presentAndClear();
    WaitMilliseconds(waitMilliseconds);
}

void drawResultScreen(double coefficient)
{
    DrawFormattedText(headingX, headingY, textColour(), "%s", coefficientHeading);
    DrawFormattedText(coefficientX, coefficientY, textColour(), coefficientFormat, coefficient);
    // The verdict is chosen from the unrounded value: 0.696 is printed as "0.70" but is below 0.7,
    // so it gets the 0.55 row.
    const Verdict& verdict = chooseVerdict(coefficient);
    DrawFormattedText(verdict.x, verdictY, textColour(), "%s", verdict.text);
    drawThumbnails();
    drawCreditLine();
    presentAndClear();
}
