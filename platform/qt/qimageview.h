#pragma once
// QImage as core code sees it. Only 32-bit images (RGB32, ARGB32) are viewed; their pixels are
// 0xAARRGGBB words, which core reads through PixelOrder::Xrgb.
#include "raster.h"

#include <QImage>

namespace orbisko {

inline ImageView viewOf(QImage& image)
{
    Q_ASSERT(image.isNull() || image.depth() == 32);
    return ImageView{image.isNull() ? nullptr : image.bits(), image.width(), image.height(),
                     static_cast<std::ptrdiff_t>(image.bytesPerLine()), PixelOrder::Xrgb};
}

// A read-only view; the caller promises not to write through it.
inline ImageView constViewOf(const QImage& image)
{
    Q_ASSERT(image.isNull() || image.depth() == 32);
    return ImageView{image.isNull() ? nullptr : const_cast<std::uint8_t*>(image.constBits()), image.width(),
                     image.height(), static_cast<std::ptrdiff_t>(image.bytesPerLine()), PixelOrder::Xrgb};
}

inline QImage toQImage(const ImageView& v)
{
    QImage out(v.width, v.height, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    for (int y = 0; y < v.height; ++y) {
        const std::uint32_t* src = v.row(y);
        auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < v.width; ++x)
            dst[x] = packPixel(PixelOrder::Xrgb, unpackPixel(v.order, src[x]));
    }
    return out;
}

inline QImage toQImage(const Bitmap& b) { return toQImage(b.view()); }

inline QColor toQColor(TColor c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }
inline TColor fromQColor(const QColor& c)
{
    return rgb(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()));
}

} // namespace orbisko
