#include "jpegstream.h"

#ifdef ORBISKO_HAVE_JPEGSTREAM

#include "bmpreader.h"
#include "jpegdecoder.h"
#include "pictureloader.h"
#include "stretch.h"

#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace orbisko {

namespace {

// The source index of each of `to` target positions over `from` source positions, by the
// stretch's own rule.
std::vector<int> nearestMap(int from, int to)
{
    std::vector<int> map(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i)
        map[static_cast<std::size_t>(i)] = nearestSource(i, to, from);
    return map;
}

// Which stored pixels the stretch takes. The target is cut into lines that each take pixels
// from one stored row: its rows, or its columns when the orientation turns the picture by a
// quarter. Point j of every line takes stored column pointColumn[j].
struct Plan {
    bool linesAreColumns = false;
    std::vector<int> lineRow;     // stored row of each line
    std::vector<int> pointColumn; // stored column of each point along a line
};

// Qt's reader shows the stored picture mirrored (left-right) and flipped (top-bottom) as the
// orientation asks, then turned a quarter clockwise when it asks that too: shown pixel (x, y)
// is then pixel (y, storedHeight-1-x) of the mirrored and flipped picture.
Plan planFor(int storedWidth, int storedHeight, QImageIOHandler::Transformations t, int width, int height)
{
    const bool mirror = t.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = t.testFlag(QImageIOHandler::TransformationFlip);
    const bool quarter = t.testFlag(QImageIOHandler::TransformationRotate90);
    const int shownWidth = quarter ? storedHeight : storedWidth;
    const int shownHeight = quarter ? storedWidth : storedHeight;
    const std::vector<int> xs = nearestMap(shownWidth, width);
    const std::vector<int> ys = nearestMap(shownHeight, height);
    const auto mirrored = [&](int column) { return mirror ? storedWidth - 1 - column : column; };
    const auto flipped = [&](int row) { return flip ? storedHeight - 1 - row : row; };

    Plan p;
    p.linesAreColumns = quarter;
    if (!quarter) {
        for (int y : ys)
            p.lineRow.push_back(flipped(y));
        for (int x : xs)
            p.pointColumn.push_back(mirrored(x));
    } else {
        for (int x : xs)
            p.lineRow.push_back(flipped(storedHeight - 1 - x));
        for (int y : ys)
            p.pointColumn.push_back(mirrored(y));
    }
    return p;
}

// Gathers the planned pixels of each decoded row (Qt's RGB32 pixels) into the target bitmap.
class Gatherer {
public:
    Gatherer(const Plan& plan, int storedHeight, Bitmap& target)
        : plan_(plan), order_(plan.lineRow.size()), wanted_(std::size_t(storedHeight), false), target_(target.view())
    {
        // Lines in the order their stored rows arrive.
        std::iota(order_.begin(), order_.end(), std::size_t(0));
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return plan.lineRow[a] < plan.lineRow[b]; });
        for (const int row : plan.lineRow)
            wanted_[std::size_t(row)] = true;
    }

    // Whether stored row y gives any pixel.
    bool wants(int y) const { return wanted_[std::size_t(y)]; }

    // Stored row y has just been decoded.
    void take(int y, const std::uint32_t* row)
    {
        while (next_ < order_.size() && plan_.lineRow[order_[next_]] == y)
            gather(order_[next_++], row);
    }

private:
    void gather(std::size_t line, const std::uint32_t* in)
    {
        const std::size_t points = plan_.pointColumn.size();
        const int* columns = plan_.pointColumn.data();
        // A line is a target row (step of one pixel) or a target column (step of one row).
        std::uint8_t* first;
        std::ptrdiff_t step;
        if (plan_.linesAreColumns) {
            first = target_.data + std::ptrdiff_t(line) * 4;
            step = target_.stride;
        } else {
            first = target_.data + std::ptrdiff_t(line) * target_.stride;
            step = 4;
        }
        for (std::size_t j = 0; j < points; ++j)
            *reinterpret_cast<std::uint32_t*>(first + std::ptrdiff_t(j) * step) = fromArgb(in[columns[j]]);
    }

    const Plan& plan_;
    std::vector<std::size_t> order_;
    std::vector<bool> wanted_;
    std::size_t next_ = 0;
    ImageView target_;
};

std::optional<Bitmap> streamJpeg(QFile& file, int width, int height)
{
    const QByteArray start = file.peek(3);
    const auto* d = reinterpret_cast<const unsigned char*>(start.constData());
    if (start.size() < 3 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF)
        pictureload::failNotFormat("obrázok JPEG");
    jpeg::Decoder decoder(file);
    if (!decoder.readHeader())
        return std::nullopt;
    const int storedWidth = decoder.width(), storedHeight = decoder.height();
    pictureload::checkSize(storedWidth, storedHeight);
    const Plan plan = planFor(storedWidth, storedHeight, decoder.orientation(), width, height);
    Bitmap target(width, height, clWhite);
    Gatherer gatherer(plan, storedHeight, target);
    decoder.decode(
        {}, [&](int y, const std::uint32_t* row) { gatherer.take(y, row); }, [&](int y) { return gatherer.wants(y); });
    return target;
}

std::optional<Bitmap> streamBmp(QFile& file, int width, int height)
{
    const std::optional<bmp::Layout> layout = bmp::check(file.peek(bmp::headBytes), file.size());
    if (!layout)
        return std::nullopt;
    const Plan plan = planFor(layout->width, layout->height, QImageIOHandler::TransformationNone, width, height);
    Bitmap target(width, height, clWhite);
    Gatherer gatherer(plan, layout->height, target);
    bmp::readRows(
        file, *layout, {}, [&](int y, const std::uint32_t* row) { gatherer.take(y, row); },
        [&](int y) { return gatherer.wants(y); });
    return target;
}

std::optional<Bitmap> stream(const QString& path, int width, int height, bool bitmaps)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool jpeg = suffix == u"jpg" || suffix == u"jpeg";
    if (!jpeg && !(bitmaps && suffix == u"bmp"))
        return std::nullopt;
    std::optional<Bitmap> result;
    pictureload::runNamed(path, [&] {
        QFile file(path);
        pictureload::openFile(file);
        result = jpeg ? streamJpeg(file, width, height) : streamBmp(file, width, height);
    });
    return result;
}

} // namespace

std::optional<Bitmap> loadStretchedJpeg(const QString& path, int width, int height)
{
    return stream(path, width, height, false);
}

std::optional<Bitmap> loadStretched(const QString& path, int width, int height)
{
    return stream(path, width, height, true);
}

} // namespace orbisko

#else // built without libjpeg: every JPEG goes through loadPicture

namespace orbisko {

std::optional<Bitmap> loadStretchedJpeg(const QString&, int, int) { return std::nullopt; }

std::optional<Bitmap> loadStretched(const QString&, int, int) { return std::nullopt; }

} // namespace orbisko

#endif
