#pragma once
#include "comparer/state.h"

// Every thumbnail's top edge; its left edge is the caller's.
constexpr int thumbnailTop = 5;
// A thumbnail covers 65 x 65 pixels: 64 x 64 samples in 2 x 2 boxes one pixel apart.
constexpr int thumbnailSide = 65;

// Draws `grid` on the current draw target as a grey 65 x 65 picture whose left edge
// is x0: every fourth row and column, each sample a 2 x 2 box, boxes in row order.
void drawThumbnail(const Grid& grid, int x0);
