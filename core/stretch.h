#pragma once
// The nearest-neighbour stretch used for the 266 x 266 two-colour view and for the sampling
// canvas, so that the user sees under the overlay exactly what is sampled.
#include "raster.h"

namespace orbisko {

// Stretches src over all of dst without blending: dst pixel (x, y) takes src pixel
// (floor((2x+1)·W / 2w), floor((2y+1)·H / 2h)), W x H the size of src and w x h that of dst, in
// integer arithmetic. Each view's PixelOrder is honoured. A null src or dst draws nothing. src
// and dst must not overlap.
void stretchNearest(const ImageView& src, const ImageView& dst);

// A new bitmap of width x height holding src stretched over it (white when src is null).
Bitmap stretchedCopy(const ImageView& src, int width, int height);

} // namespace orbisko
