#include "rimtext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orbisko {

namespace {

void checkLayout(const RimTextLayout& l, int lines)
{
    if (l.N < 1 || l.N > kMaxPositions)
        throw std::invalid_argument("the positions per revolution must lie between 1 and 512");
    if (l.lineRings < 1 || l.lineRings > kRings)
        throw std::invalid_argument("a line is 1 to 32 rings high");
    if (l.place == RimPlace::Ring && (l.ring < 1 || l.ring > kRings))
        throw std::invalid_argument("the rings are numbered 1 to 32");
    if (l.lineGap < 0 || l.lineGap > kRings)
        throw std::invalid_argument("the gap between lines is 0 to 32 rings");
    if (lines < 1 || lines > 2)
        throw std::invalid_argument("one or two lines");
}

} // namespace

LineRings lineRingsOf(const RimTextLayout& l, int lines, int line)
{
    checkLayout(l, lines);
    if (line < 0 || line >= lines)
        throw std::invalid_argument("no such line");
    const int block = lines * l.lineRings + (lines - 1) * l.lineGap;
    const int step = l.reading == RimReading::TopsOut ? -1 : +1;
    // The ring of the first line's tops; the block runs from there by `step`.
    int firstTop = 0;
    switch (l.place) {
    case RimPlace::Outer:
        firstTop = step < 0 ? kRings : kRings - block + 1;
        break;
    case RimPlace::Inner:
        firstTop = step < 0 ? block : 1;
        break;
    case RimPlace::Ring:
        firstTop = l.ring;
        break;
    }
    const int lastRing = firstTop + step * (block - 1);
    const int lo = std::min(firstTop, lastRing), hi = std::max(firstTop, lastRing);
    if (block > kRings || lo < 1 || hi > kRings)
        throw RimTextError(RimTextError::TooHigh, block, kRings,
                           "the text is " + std::to_string(block) +
                               " rings high and does not fit in the 32 rings there");
    return LineRings{firstTop + step * line * (l.lineRings + l.lineGap), step};
}

double columnsPerRing(const RimTextLayout& l, int lines, int line)
{
    const LineRings rings = lineRingsOf(l, lines, line);
    const double middle = rings.top + rings.step * (l.lineRings - 1) / 2.0;
    return double(l.N) / (2 * std::numbers::pi * (kHubRings + middle));
}

void layRimText(const std::vector<TextRaster>& lines, const RimTextLayout& l, BitGrid& bits)
{
    std::vector<const TextRaster*> used;
    for (const TextRaster& t : lines)
        if (t.width > 0 || used.empty())
            used.push_back(&t);
    if (used.empty() || used.size() > 2)
        throw std::invalid_argument("one or two lines");
    if (used[0]->width <= 0)
        throw RimTextError(RimTextError::Empty, 0, l.N, "the text is empty");
    const int count = int(used.size());
    checkLayout(l, count);
    for (const TextRaster* t : used) {
        if (t->height != l.lineRings || t->ink.size() != std::size_t(t->width) * std::size_t(t->height))
            throw std::invalid_argument("a line of text must be as high as its rings");
        if (t->width > l.N)
            throw RimTextError(RimTextError::TooLong, t->width, l.N,
                               "the text takes " + std::to_string(t->width) + " positions and does not fit in " +
                                   std::to_string(l.N));
    }

    BitGrid out;
    out.fill(1);
    for (int i = 0; i < count; ++i) {
        const TextRaster& t = *used[std::size_t(i)];
        const LineRings rings = lineRingsOf(l, count, i);
        // Position p (0-based) lies at angle (p+1)·2π/N from straight down, counter-clockwise: the
        // top of the wheel is p = N/2 - 1, the bottom p = N - 1. The line's middle column goes there.
        // TopsOut reads clockwise (falling p), TopsIn counter-clockwise (rising p).
        const double centre = l.reading == RimReading::TopsOut ? l.N / 2.0 - 1 : double(l.N - 1);
        const int dir = l.reading == RimReading::TopsOut ? -1 : +1;
        const int first = int(std::floor(centre - dir * (t.width - 1) / 2.0 + 0.5));
        for (int x = 0; x < t.width; ++x) {
            int p = (first + dir * x) % l.N;
            if (p < 0)
                p += l.N;
            for (int y = 0; y < t.height; ++y)
                if (t.at(x, y)) {
                    const int ring = rings.top + rings.step * y;
                    out[std::size_t(cellIndex(ring, p + 1))] = 0;
                }
        }
    }
    bits = out;
}

} // namespace orbisko
