#pragma once
// The red figure on the transparent overlay over the two-colour view: the outermost ring, the
// innermost ring and a small cross at the ring centre.
#include "colour.h"
#include "raster.h"

namespace orbisko {

constexpr int kOuterRingOffset = 96; // ring 32: polomer + 3·32
constexpr int kInnerRingOffset = 3;  // ring 1: polomer + 3
constexpr int kCrossArm = 10;

// Draws the figure around (x, y) in colour c, clipped to the overlay:
//   1. the outer circle of radius polomer + 96, its inside filled with white (the overlay's
//      see-through colour),
//   2. the inner circle of radius polomer + 3, likewise,
//   3. the cross: a line from (x-10, y) to (x+10, y) and one from (x, y-10) to (x, y+10), each
//      without its end point.
// A circle of radius R is the midpoint-rasterised circle through (x±R, y) and (x, y±R). Erasing
// is the same call with clWhite: it paints every pixel the matching draw painted.
void drawRingFigure(const ImageView& overlay, int x, int y, int polomer, TColor c);

} // namespace orbisko
