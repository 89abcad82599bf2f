#pragma once
// The nearest-neighbour stretch used for the 266 x 266 two-colour view and for the sampling
// canvas, so that the user sees under the overlay exactly what is sampled.
#include "raster.h"

#include <cstdint>

namespace orbisko {

// The source position the stretch takes for target position `target` (0..targetSize-1) when
// sourceSize positions are stretched over targetSize: floor((2·target+1)·sourceSize / 2·targetSize).
inline int nearestSource(int target, int targetSize, int sourceSize)
{
    return static_cast<int>((2 * std::int64_t(target) + 1) * sourceSize / (2 * std::int64_t(targetSize)));
}

// Stretches src over all of dst without blending: dst pixel (x, y) takes src pixel
// (floor((2x+1)·W / 2w), floor((2y+1)·H / 2h)), W x H the size of src and w x h that of dst, in
// integer arithmetic. Each view's PixelOrder is honoured. A null src or dst draws nothing. src
// and dst must not overlap.
void stretchNearest(const ImageView& src, const ImageView& dst);

// A new bitmap of width x height holding src stretched over it (white when src is null).
Bitmap stretchedCopy(const ImageView& src, int width, int height);

} // namespace orbisko
