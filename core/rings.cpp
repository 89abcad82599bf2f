#include "rings.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace orbisko {

namespace {

void plot(const ImageView& v, int x, int y, TColor c)
{
    if (v.contains(x, y))
        v.setPixel(x, y, c);
}

// The outline of a circle of radius r (offsets from its centre), by the midpoint rule.
template <class Fn>
void forEachCirclePoint(int r, Fn&& fn)
{
    int x = r, y = 0, d = 1 - r;
    while (x >= y) {
        fn(x, y);
        fn(y, x);
        fn(-y, x);
        fn(-x, y);
        fn(-x, -y);
        fn(-y, -x);
        fn(y, -x);
        fn(x, -y);
        ++y;
        if (d < 0) {
            d += 2 * y + 1;
        } else {
            --x;
            d += 2 * (y - x) + 1;
        }
    }
}

// A circle outlined in c with its inside filled white.
void drawCircle(const ImageView& v, int cx, int cy, int r, TColor c)
{
    if (r < 0)
        return;
    // Per row, the smallest |dx| of the outline; the inside lies strictly within it.
    std::vector<int> inner(static_cast<std::size_t>(2 * r + 1), r + 1);
    forEachCirclePoint(r, [&](int dx, int dy) {
        int& m = inner[static_cast<std::size_t>(dy + r)];
        m = std::min(m, std::abs(dx));
    });
    for (int dy = -r; dy <= r; ++dy) {
        const int y = cy + dy;
        if (y < 0 || y >= v.height)
            continue;
        const int m = inner[static_cast<std::size_t>(dy + r)];
        const int from = std::max(0, cx - m + 1), to = std::min(v.width - 1, cx + m - 1);
        for (int x = from; x <= to; ++x)
            v.setPixel(x, y, clWhite);
    }
    forEachCirclePoint(r, [&](int dx, int dy) { plot(v, cx + dx, cy + dy, c); });
}

} // namespace

void drawRingFigure(const ImageView& overlay, int x, int y, int polomer, TColor c)
{
    if (overlay.isNull())
        return;
    drawCircle(overlay, x, y, polomer + kOuterRingOffset, c);
    drawCircle(overlay, x, y, polomer + kInnerRingOffset, c);
    for (int i = -kCrossArm; i < kCrossArm; ++i)
        plot(overlay, x + i, y, c);
    for (int i = -kCrossArm; i < kCrossArm; ++i)
        plot(overlay, x, y + i, c);
}

} // namespace orbisko
