#pragma once
// The source view and the crop selection on it: which part of the picture the 522 x 522 view
// shows, the drag of the left button (press, move, release) with the rubber band drawn while it
// runs, and the crop taken from the picture under the view when the button is released.
#include "colour.h"
#include "raster.h"

#include <cstdint>
#include <optional>

namespace orbisko {

constexpr int kSourceViewSize = 522; // Image_origin, square

// A rectangle of picture pixels.
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PictureRect&) const = default;
};

// The largest position of a scroll bar over a picture side of `size` pixels: size - 522 when the
// picture is larger than the view (the bar is then shown), 0 when it fits (the bar is hidden).
int sourceScrollMaximum(int size);

// The part of a width x height picture the source view shows with the scroll bars at (scrollX,
// scrollY): from there, min(width, 522) x min(height, 522) pixels, always inside the picture (the
// scroll positions are pulled into 0..sourceScrollMaximum). The view shows it 1:1 from its
// top-left corner; the selection, the rubber band and the crop never reach past it.
PictureRect sourceViewRect(int width, int height, int scrollX, int scrollY);

// The pixels of `picture` inside r (no copy); r must lie inside the picture.
ImageView subView(const ImageView& picture, const PictureRect& r);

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
std::optional<CropGeometry> cropGeometry(std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1);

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

// The drag on the source view: press, move, release. The fields keep the names the window's
// handlers use. Points are pulled into the shown part (0..width-1, 0..height-1) before they are
// stored as unsigned 16-bit values.
class CropSelection {
public:
    bool vyberAktivny = false;              // a left-button drag runs
    bool vyrezHotovy = false;               // a crop has been taken and is in use
    std::uint16_t vyberX0 = 0, vyberY0 = 0; // where the drag started
    std::uint16_t vyberX1 = 0, vyberY1 = 0; // where it was last moved to

    // What a press did.
    enum class Press {
        Started,   // a drag starts at the press (left button, crop mode, none running)
        Dropped,   // the crop is dropped (left button in the stretch mode)
        Cancelled, // a running drag or the crop is dropped; the view is to be shown anew
    };
    // A press of `leftButton` or another button at (x, y) on a shown part of viewWidth x
    // viewHeight, in the crop mode or the stretch mode.
    Press press(bool leftButton, bool cropMode, int x, int y, int viewWidth, int viewHeight);

    // A move to (x, y): true when a drag runs in the crop mode, its end point then taken; the
    // caller shows the view anew and draws the rubber band from (vyberX0, vyberY0) to (vyberX1,
    // vyberY1).
    bool move(bool cropMode, int x, int y);

    // The release of the button: when a drag ran, its crop (cropGeometry), and vyrezHotovy is set
    // when there is one; a drag too small to copy a pixel gives none and leaves the previous crop.
    // The drag ends either way.
    struct Release {
        bool ended = false;               // a drag was running
        std::optional<CropGeometry> crop; // the crop to take, when the drag spans enough
    };
    Release release();

    // A new picture: no drag and no crop.
    void reset();

private:
    int viewWidth_ = 0, viewHeight_ = 0;
};

} // namespace orbisko
