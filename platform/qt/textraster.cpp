#include "textraster.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orbisko {

namespace {

constexpr int kOversample = 8; // pixels per cell side while drawing
// A line is cut here: far more than any wheel has positions, so that a long text is still
// measured (and refused) with its true width, while the drawing stays a few megabytes.
constexpr int kMaxColumns = 2048;

// The font at the pixel size whose ink of `text` (from its highest to its lowest point) is
// pixelHeight high.
QFont lineFont(const QString& family, bool bold, const QString& text, int pixelHeight)
{
    QFont f(family.isEmpty() ? QString::fromLatin1(kDefaultRimFont) : family);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setPixelSize(pixelHeight);
    const double ink = QFontMetricsF(f).tightBoundingRect(text).height();
    if (ink > 0)
        f.setPixelSize(std::max(1, int(std::floor(double(pixelHeight) * pixelHeight / ink))));
    return f;
}

} // namespace

TextRaster renderTextLine(const QString& text, const QString& family, bool bold, int rings, double columnsPerRing)
{
    // Thousands of characters can never fit on a wheel; measuring more of them only costs time.
    const QString t = text.trimmed().left(4096);
    if (t.isEmpty() || rings < 1 || !(columnsPerRing > 0))
        return TextRaster(0, std::max(rings, 0));
    const QFont font = lineFont(family, bold, t, rings * kOversample);
    const QFontMetricsF m(font);
    const double sx = columnsPerRing;
    const double advance = m.horizontalAdvance(t) + m.averageCharWidth(); // room for overhangs
    const int columns = std::min(kMaxColumns, int(std::ceil(advance * sx / kOversample)) + 2);

    QImage canvas(columns * kOversample, rings * kOversample, QImage::Format_Grayscale8);
    canvas.fill(0);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::white);
        p.setFont(font);
        p.scale(sx, 1.0);
        p.drawText(QPointF(m.averageCharWidth() / 2, -m.tightBoundingRect(t).top()), t);
    }

    TextRaster cells(columns, rings);
    const int full = kOversample * kOversample * 255;
    for (int y = 0; y < rings; ++y)
        for (int x = 0; x < columns; ++x) {
            int sum = 0;
            for (int j = 0; j < kOversample; ++j) {
                const uchar* row = canvas.constScanLine(y * kOversample + j) + x * kOversample;
                for (int i = 0; i < kOversample; ++i)
                    sum += row[i];
            }
            cells.set(x, y, 2 * sum >= full);
        }

    // Drop empty columns at both ends.
    auto empty = [&](int x) {
        for (int y = 0; y < rings; ++y)
            if (cells.at(x, y))
                return false;
        return true;
    };
    int first = 0, last = columns - 1;
    while (first <= last && empty(first))
        ++first;
    while (last >= first && empty(last))
        --last;
    TextRaster out(last - first + 1, rings);
    for (int y = 0; y < rings; ++y)
        for (int x = first; x <= last; ++x)
            out.set(x - first, y, cells.at(x, y));
    return out;
}

BitGrid layRimTextLines(const RimTextRequest& r)
{
    const bool two = !r.line2.trimmed().isEmpty();
    const int lines = two ? 2 : 1;
    std::vector<TextRaster> rasters;
    rasters.push_back(
        renderTextLine(r.line1, r.family, r.bold, r.layout.lineRings, columnsPerRing(r.layout, lines, 0)));
    if (two)
        rasters.push_back(
            renderTextLine(r.line2, r.family, r.bold, r.layout.lineRings, columnsPerRing(r.layout, lines, 1)));
    BitGrid bits;
    layRimText(rasters, r.layout, bits);
    return bits;
}

} // namespace orbisko
