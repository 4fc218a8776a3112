#pragma once
#include "comparer/state.h"

// The pictures the program compares, in the working directory.
constexpr const char* firstPictureName = "1.jpg";
constexpr const char* secondPictureName = "2.jpg";

struct PictureSize {
    int width;
    int height;
};

// Why a picture was refused, one line per picture, for a person to read,
// e.g. "2.jpg: 300 x 200 pixels; 256 x 256 expected".
constexpr int refusalLineLength = 512;
struct Refusals {
    int count = 0;
    char lines[2][refusalLineLength] = {};
};

// Fills `grid` with the colour magnitude of every pixel of `fileName`. A picture that
// cannot be loaded or is not 256 x 256 is added to `refusals` and leaves `grid` alone.
PictureSize loadMagnitudes(const char* fileName, Grid& grid, Refusals& refusals);

// Reads both pictures, evens out their brightness, centres them and measures their
// energies. Returns the number of refused pictures (both are tried); when it is not 0
// the grids are not to be compared.
int prepareGrids(Refusals& refusals);

// Steps of prepareGrids, open for tests.
double windowSum(const Grid& grid);
void equaliseBrightness();
void centreGrids(int width, int height, double& mean1, double& mean2);
double gridEnergy(const Grid& centred, double mean);
constexpr double clampMagnitude = 441.6729559300637; // sqrt(195075): white
