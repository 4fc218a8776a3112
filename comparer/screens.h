#pragma once
// The five screens of a run: "0/3" to "3/3", then the result. Every position, text,
// style and wait of them stands here.

// ---- Texts and where they are drawn (top-left corner of the first character cell) ----
constexpr const char* creditLine = "icon: Pardiel/ code: Vostrane";
constexpr int creditLineX = 45;
constexpr int creditLineY = 117;

constexpr int firstThumbnailX = 5;    // magnitudes1, "1.jpg"
constexpr int secondThumbnailX = 156; // magnitudes2, "2.jpg"

constexpr int countX = 102; // "0/3" to "3/3"
constexpr int countY = 45;

constexpr const char* coefficientHeading = "coefficient";
constexpr int headingX = 76;
constexpr int headingY = 35;

constexpr const char* coefficientFormat = "%.2f";
constexpr int coefficientX = 98;
constexpr int coefficientY = 55;

constexpr int verdictY = 85; // the verdict's x is its own, in verdictTable

// Every text is this grey, asked of MakeColor afresh before each one.
constexpr int textGrey = 180;

// ---- Text styles: the default font's size and thickness ----
struct TextStyle {
    int size;
    int thickness;
};
constexpr TextStyle smallStyle{10, 1}; // the credit line
constexpr TextStyle largeStyle{14, 5}; // every other text

// ---- The progress screens, in order, each with the wait that follows it ----
struct ProgressScreen {
    const char* label;
    int waitMilliseconds;
};
constexpr int progressScreenCount = 4;
constexpr ProgressScreen progressScreens[progressScreenCount] = {
    {"0/3", 600},
    {"1/3", 600},
    {"2/3", 600},
    {"3/3", 960},
};

// Draws the credit line in the small style and leaves the large style set.
void drawCreditLine();

// Draws one progress screen (credit line, both thumbnails, `label`), presents it,
// clears the back buffer, then waits `waitMilliseconds`.
void drawProgressScreen(const char* label, int waitMilliseconds);

// Draws the result screen (heading, value, verdict, thumbnails, credit line), presents
// it and clears the back buffer. Relies on the large style the screen before left set.
void drawResultScreen(double coefficient);
