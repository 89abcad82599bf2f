#include "stretch.h"

#include <cstdint>
#include <vector>

namespace orbisko {

namespace {

// The source index of each of `to` target positions over `from` source positions.
std::vector<int> nearestMap(int from, int to)
{
    std::vector<int> map(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i)
        map[static_cast<std::size_t>(i)] = nearestSource(i, to, from);
    return map;
}

} // namespace

void stretchNearest(const ImageView& src, const ImageView& dst)
{
    if (src.isNull() || dst.isNull())
        return;
    const std::vector<int> columns = nearestMap(src.width, dst.width);
    const std::vector<int> rows = nearestMap(src.height, dst.height);
    const bool sameOrder = src.order == dst.order;
    for (int y = 0; y < dst.height; ++y) {
        const std::uint32_t* in = src.row(rows[static_cast<std::size_t>(y)]);
        std::uint32_t* out = dst.row(y);
        if (sameOrder) {
            for (int x = 0; x < dst.width; ++x)
                out[x] = in[columns[static_cast<std::size_t>(x)]];
        } else {
            for (int x = 0; x < dst.width; ++x)
                out[x] = packPixel(dst.order, unpackPixel(src.order, in[columns[static_cast<std::size_t>(x)]]));
        }
    }
}

Bitmap stretchedCopy(const ImageView& src, int width, int height)
{
    Bitmap out(width, height, clWhite);
    stretchNearest(src, out.view());
    return out;
}

} // namespace orbisko
