#include "crop.h"

#include <algorithm>
#include <cstdlib>

namespace orbisko {

namespace {

// A crop smaller than this in either direction copies nothing.
constexpr int kMinimumSpan = 5;

// The one-pixel dashed pen: kDash pixels on, kGap off.
constexpr int kDash = 18;
constexpr int kGap = 6;

class DashedPen {
public:
    DashedPen(const ImageView& view, TColor colour) : view_(view), colour_(colour) {}

    void moveTo(int x, int y)
    {
        x_ = x;
        y_ = y;
        phase_ = 0;
    }

    // Axis-parallel lines only, which is all the band is made of; the end point is not drawn.
    void lineTo(int x, int y)
    {
        const int dx = (x > x_) - (x < x_);
        const int dy = (y > y_) - (y < y_);
        while ((dx == 0 || dy == 0) && (x_ != x || y_ != y)) {
            if (phase_ < kDash && view_.contains(x_, y_))
                view_.setPixel(x_, y_, colour_);
            phase_ = (phase_ + 1) % (kDash + kGap);
            x_ += dx;
            y_ += dy;
        }
        x_ = x;
        y_ = y;
    }

private:
    ImageView view_;
    TColor colour_;
    int x_ = 0, y_ = 0, phase_ = 0;
};

} // namespace

std::optional<CropGeometry> cropGeometry(std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1)
{
    CropGeometry g{};
    if (x0 < x1) {
        g.L = int(x0) + 1;
        g.R = int(x1) - 1;
    } else {
        g.L = int(x1) + 1;
        g.R = int(x0) - 1;
    }
    if (y0 < y1) {
        g.T = int(y0) + 1;
        g.B = int(y1) - 1;
    } else {
        g.T = int(y1) + 1;
        g.B = int(y0) - 1;
    }
    g.width = std::abs(g.R - g.L) - 1;
    g.height = std::abs(g.B - g.T) - 1;
    const int spanX = std::abs(int(x1) - int(x0));
    const int spanY = std::abs(int(y1) - int(y0));
    if (spanX < kMinimumSpan || spanY < kMinimumSpan)
        return std::nullopt;
    return g;
}

Bitmap takeCrop(const ImageView& view, const CropGeometry& g)
{
    if (g.width <= 0 || g.height <= 0)
        return Bitmap();
    Bitmap crop(g.width, g.height, clWhite);
    const std::int64_t dw = g.width - 1, dh = g.height - 1;
    const std::int64_t sw = g.R - g.L, sh = g.B - g.T;
    if (view.isNull() || dw <= 0 || dh <= 0)
        return crop;
    for (int i = 0; i < dw; ++i) {
        const int vx = g.L + static_cast<int>((2 * i + 1) * sw / (2 * dw));
        for (int j = 0; j < dh; ++j) {
            const int vy = g.T + static_cast<int>((2 * j + 1) * sh / (2 * dh));
            if (view.contains(vx, vy))
                crop.setPixel(1 + i, 1 + j, view.pixel(vx, vy));
        }
    }
    return crop;
}

void drawRubberBand(const ImageView& view, int x0, int y0, int x1, int y1, TColor colour)
{
    if (view.isNull())
        return;
    DashedPen pen(view, colour);
    pen.moveTo(x0, y0 - 1);
    pen.lineTo(x1, y0 - 1);
    pen.lineTo(x1, y1);
    pen.moveTo(x0 - 1, y0);
    pen.lineTo(x0 - 1, y1);
    pen.lineTo(x1, y1);
}

int sourceScrollMaximum(int size) { return size > kSourceViewSize ? size - kSourceViewSize : 0; }

PictureRect sourceViewRect(int width, int height, int scrollX, int scrollY)
{
    PictureRect r;
    r.width = std::clamp(width, 0, kSourceViewSize);
    r.height = std::clamp(height, 0, kSourceViewSize);
    r.x = std::clamp(scrollX, 0, sourceScrollMaximum(width));
    r.y = std::clamp(scrollY, 0, sourceScrollMaximum(height));
    return r;
}

ImageView subView(const ImageView& picture, const PictureRect& r)
{
    if (picture.isNull() || r.width <= 0 || r.height <= 0)
        return ImageView{};
    ImageView v = picture;
    v.data = picture.data + picture.stride * r.y + std::ptrdiff_t(r.x) * 4;
    v.width = r.width;
    v.height = r.height;
    return v;
}

namespace {
std::uint16_t pulledInto(int v, int size)
{
    return static_cast<std::uint16_t>(std::clamp(v, 0, std::max(0, size - 1)));
}
} // namespace

CropSelection::Press CropSelection::press(bool leftButton, bool cropMode, int x, int y, int viewWidth, int viewHeight)
{
    if (leftButton && !vyberAktivny) {
        if (cropMode) {
            viewWidth_ = viewWidth;
            viewHeight_ = viewHeight;
            vyberX0 = vyberX1 = pulledInto(x, viewWidth_);
            vyberY0 = vyberY1 = pulledInto(y, viewHeight_);
            vyberAktivny = true;
            return Press::Started;
        }
        vyberAktivny = false;
        vyrezHotovy = false;
        return Press::Dropped;
    }
    vyberAktivny = false;
    vyrezHotovy = false;
    vyberX1 = vyberX0;
    vyberY1 = vyberY0;
    return Press::Cancelled;
}

bool CropSelection::move(bool cropMode, int x, int y)
{
    if (!vyberAktivny || !cropMode)
        return false;
    vyberX1 = pulledInto(x, viewWidth_);
    vyberY1 = pulledInto(y, viewHeight_);
    return true;
}

CropSelection::Release CropSelection::release()
{
    Release r;
    if (vyberAktivny) {
        r.ended = true;
        r.crop = cropGeometry(vyberX0, vyberY0, vyberX1, vyberY1);
        if (r.crop)
            vyrezHotovy = true;
    }
    vyberX1 = vyberX0;
    vyberY1 = vyberY0;
    vyberAktivny = false;
    return r;
}

void CropSelection::reset()
{
    vyberAktivny = false;
    vyrezHotovy = false;
}

} // namespace orbisko
