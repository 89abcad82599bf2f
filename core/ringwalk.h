#pragma once
// The ring walk: the 32 rings are walked at N angular positions each, and every position paints
// one point of the 266 x 266 wheel preview plus a dimmed arc up to it. The conversion's sampling
// and the drawing of a memory image read back from the display are the same walk; only the
// colour of each point comes from elsewhere (the sampled picture or the read bits).
//
// Geometry. Angle 0 points straight down and angles grow counter-clockwise on the screen: the
// point at angle θ and distance ρ from (x0, y0) is (x0 + ρ·sin θ, y0 + ρ·cos θ), each sum formed
// in double precision exactly in that form and rounded to the nearest integer, ties to even.
// The sample angle θ grows by 2π/N, accumulated by repeated addition, while the angle reached so
// far is at most 6.28; for every N from 1 to 512 this gives exactly N positions per ring,
// position m at θ ≈ m·2π/N, so position N lies straight below the centre.
// Ring r (1..32) is drawn in the preview at radius 35 + 3r around (133, 133) whatever the
// sampling radius, and its points go to cell 32·(m-1) + r (index 32·(m-1) + r - 1).
// After each position the dimmed fill advances its own angle φ (step π/512, from 0, never reset
// within a ring) while φ < θ, painting each point (skipping the current position's own pixel)
// with the position's colour c when c is farbaPozadia and with c's components halved otherwise.
// With the marker on, after the first position of each ring (and its fill) a line is drawn from
// the preview centre straight down to the bottom edge, the bottom pixel row included: red when
// farbaLED is clYellow, yellow otherwise. Later points paint over it.
// Colours are 0x00BBGGRR; a high byte is dropped. Every preview write is clipped to the bitmap.
#include "colour.h"
#include "memoryimage.h"
#include "raster.h"
#include "settings.h"

#include <functional>
#include <vector>

namespace orbisko {

constexpr int kPreviewSize = 266;    // the wheel preview and the sampling canvas, square
constexpr int kPreviewRingBase = 35; // preview radius of ring r: 35 + 3r
constexpr int kRingSpacing = 3;

// Where the rings lie on the 266 x 266 two-colour view: their centre and the base radius R0 (ring r
// has radius R0 + 3r).
struct WheelGeometry {
    int centreX = kPreviewSize / 2, centreY = kPreviewSize / 2;
    int radius = 35; // 0..50

    bool operator==(const WheelGeometry&) const = default;
};

// Both walks take from `settings` the colours (conversion.farbaPozadia, conversion.farbaLED), the
// start-marker switch (zaciatokVykreslovania) and N (bodyNaKruznicu).
//
// The polar sampling of the conversion. canvas is the two-colour picture already stretched to
// the sampling canvas (266 x 266 in the application; its own size bounds the samples); ring r is
// sampled at radius R0 + 3r around the geometry's centre.
// preview is replaced by a new 266 x 266 bitmap filled with farbaPozadia and then painted.
// A sample point (sx, sy) counts as inside only when 0 < sx < width and 0 < sy < height (row 0
// and column 0 are outside). Inside, the preview point takes the canvas colour and the cell is 1
// when that colour is farbaPozadia, else 0; outside, the point takes farbaPozadia and the cell is
// 1. Every cell from 32·N + 1 to 16384 is then set to 1 (dark positions N+1..512), so all 16384
// cells are written.
// N < 1 (no angle step can be formed) walks no position: every cell is 1 and the preview is all
// farbaPozadia, without a marker. N > 512 throws std::invalid_argument.
void samplePolar(const ImageView& canvas, const WheelGeometry& geometry, const SettingsValues& settings, BitGrid& bity,
                 Bitmap& preview);

// The read-back drawing: the same walk, a point taking farbaPozadia where its cell of
// precitaneBity is not 0 and farbaLED where it is 0. preview is replaced by a new 266 x 266
// bitmap filled with farbaPozadia. N is the current bodyNaKruznicu (the memory image does not
// record the N it was made with). With the same N, colours and marker it draws exactly the
// preview of the conversion that produced the bits. N < 1 draws nothing (all farbaPozadia);
// N > 512 throws std::invalid_argument.
void drawReadBack(const BitGrid& precitaneBity, const SettingsValues& settings, Bitmap& preview);

// The same walk with each point's colour chosen by the caller: colourOf(k) for the 0-based cell
// k = 32·(m-1) + r - 1 (only cells of positions 1..N are asked). With colourOf giving farbaLED
// for lit cells and farbaPozadia for dark ones, this is drawReadBack. N < 1 draws nothing; N > 512
// throws std::invalid_argument.
void drawCells(const SettingsValues& settings, const std::function<TColor(int k)>& colourOf, Bitmap& preview);

// What a drawing of the wheel takes, for callers with no settings file behind them: N, the two
// colours and the marker switch (the conversion's thresholds and method stay at their defaults).
SettingsValues drawingSettings(int N, TColor farbaPozadia, TColor farbaLED, bool marker);

// Marks cells on a drawn wheel: every position drawn with N = settings.bodyNaKruznicu whose cell
// in `marked` is not 0 gets a 3 x 3 square of `markColour` around its point. With no cell marked
// the wheel stays exactly as drawn.
void markCells(const BitGrid& marked, const SettingsValues& settings, TColor markColour, Bitmap& preview);

// The sample angles of one ring for N positions (θ_1 .. θ_N as accumulated); empty for N < 1.
std::vector<double> sampleAngles(int N);

} // namespace orbisko
