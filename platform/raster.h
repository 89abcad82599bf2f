#pragma once
// A non-owning view of a 32-bit raster. Per-pixel access speaks TColor (0x00BBGGRR);
// hot loops take whole rows and use the view's pixel order to split and pack pixels.
#include "colour.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbisko {

enum class PixelOrder {
    Xbgr, // a pixel is its TColor value (0x00BBGGRR); the order of core's own bitmaps
    Xrgb, // a pixel is 0xFFRRGGBB (Qt's RGB32/ARGB32); the order of the window bindings
};

constexpr std::uint32_t packPixel(PixelOrder o, TColor c) { return o == PixelOrder::Xbgr ? c : toArgb(c); }
constexpr TColor unpackPixel(PixelOrder o, std::uint32_t p)
{
    return o == PixelOrder::Xbgr ? (p & 0xFFFFFF) : fromArgb(p);
}

struct ImageView {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // bytes from one row to the next
    PixelOrder order = PixelOrder::Xbgr;

    bool isNull() const { return data == nullptr || width <= 0 || height <= 0; }
    std::uint32_t* row(int y) const { return reinterpret_cast<std::uint32_t*>(data + stride * y); }
    TColor pixel(int x, int y) const { return unpackPixel(order, row(y)[x]); }
    void setPixel(int x, int y, TColor c) const { row(y)[x] = packPixel(order, c); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// A bitmap owned by core code (TColor pixels), for working bitmaps and tests.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, TColor fill = clWhite)
        : w_(width), h_(height), pixels_(std::size_t(width) * std::size_t(height), fill)
    {
    }
    int width() const { return w_; }
    int height() const { return h_; }
    TColor pixel(int x, int y) const { return pixels_[std::size_t(y) * w_ + x]; }
    void setPixel(int x, int y, TColor c) { pixels_[std::size_t(y) * w_ + x] = c; }
    void fill(TColor c) { std::fill(pixels_.begin(), pixels_.end(), c); }
    ImageView view()
    {
        return ImageView{reinterpret_cast<std::uint8_t*>(pixels_.data()), w_, h_, std::ptrdiff_t(w_) * 4,
                         PixelOrder::Xbgr};
    }
    ImageView view() const { return const_cast<Bitmap*>(this)->view(); }
    const std::vector<TColor>& pixels() const { return pixels_; }
    bool operator==(const Bitmap& o) const { return w_ == o.w_ && h_ == o.h_ && pixels_ == o.pixels_; }

private:
    int w_ = 0;
    int h_ = 0;
    std::vector<TColor> pixels_;
};

} // namespace orbisko
