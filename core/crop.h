#pragma once
// The crop selection on the source view: the rubber band drawn while the left button is dragged,
// and the crop taken from what the view shows when the button is released.
#include "colour.h"
#include "raster.h"

#include <cstdint>
#include <optional>

namespace orbisko {

// The crop of a finished drag. (L, T, R, B) is the source rectangle S in view pixels (right and
// bottom exclusive), one pixel inside the rubber band on every side; width x height is the size
// of the crop bitmap, |R-L|-1 x |B-T|-1.
struct CropGeometry {
    int L, T, R, B;
    int width, height;
};

// The crop of a drag pressed at (x0, y0) and last moved to (x1, y1), the stored unsigned 16-bit
// values, compared as unsigned: L = min+1, R = max-1 (and so on vertically), whatever the
// direction of the drag. Example: (10, 20) to (110, 70), or back, gives S = (11, 21, 109, 69) and a
// 97 x 47 crop.
// A drag spanning fewer than 5 pixels in either direction (a click included) would copy no
// pixel; it gives std::nullopt, and the caller takes no crop.
// Contract: the caller clamps the pointer into the view (0..width-1, 0..height-1) before storing
// it, so that a drag ending left of or above the view does not wrap to a huge unsigned value.
std::optional<CropGeometry> cropGeometry(std::uint16_t x0, std::uint16_t y0, std::uint16_t x1,
                                         std::uint16_t y1);

// A new white crop bitmap of g.width x g.height. Its first column and first row stay white; the
// rest (Dw = width-1 by Dh = height-1 pixels) is S scaled: crop pixel (1+i, 1+j) takes view pixel
// (L + floor((2i+1)·Sw / 2Dw), T + floor((2j+1)·Sh / 2Dh)), Sw = R-L, Sh = B-T. It never reads
// outside the view: a crop pixel whose view pixel lies outside stays white.
Bitmap takeCrop(const ImageView& view, const CropGeometry& g);

// The dashed rubber band of a drag from (x0, y0) to (x1, y1), drawn with the pen moves
//   move to (x0, y0-1), line to (x1, y0-1), line to (x1, y1),
//   move to (x0-1, y0), line to (x0-1, y1), line to (x1, y1),
// where a line covers its start point and not its end point. The pen is dashed like the classic
// one-pixel dashed pen: 18 pixels drawn, 6 skipped, the pattern running on across consecutive
// lines and starting afresh at each move. Pixels outside the view are clipped.
void drawRubberBand(const ImageView& view, int x0, int y0, int x1, int y1, TColor colour);

} // namespace orbisko
