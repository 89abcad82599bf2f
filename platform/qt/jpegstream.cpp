#include "jpegstream.h"

#ifdef ORBISKO_HAVE_JPEGSTREAM

#include "pictureloader.h"
#include "stretch.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h wants FILE declared first
#include <numeric>
#include <vector>

#include <jpeglib.h>

namespace orbisko {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return; it jumps back to
// the setjmp of the step that was running. Throwing instead would unwind through C frames.
struct ErrorManager {
    jpeg_error_mgr pub; // first, so that cinfo->err is this struct
    std::jmp_buf jump;
};

void jumpBack(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (corrupt but readable data) change nothing in the pixels; they are not printed.
void keepQuiet(j_common_ptr) {}

// A decompressor that is destroyed however its steps end.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};

    Decompressor()
    {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = jumpBack;
        err.pub.output_message = keepQuiet;
        jpeg_create_decompress(&cinfo);
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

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

// Gathers the planned pixels of each decoded row into the target bitmap.
class Gatherer {
public:
    Gatherer(const Plan& plan, int components, int storedWidth, Bitmap& target)
        : plan_(plan), components_(components), row_(std::size_t(storedWidth) * std::size_t(components)),
          order_(plan.lineRow.size()), target_(target.view())
    {
        // Lines in the order their stored rows arrive.
        std::iota(order_.begin(), order_.end(), std::size_t(0));
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return plan.lineRow[a] < plan.lineRow[b]; });
    }

    JSAMPROW buffer() { return row_.data(); }

    // Stored row y has just been decoded into buffer().
    void take(int y)
    {
        while (next_ < order_.size() && plan_.lineRow[order_[next_]] == y) {
            const std::size_t line = order_[next_++];
            if (components_ == 1)
                gather<1>(line);
            else if (components_ == 3)
                gather<3>(line);
            else
                gather<4>(line);
        }
    }

private:
    template <int N>
    void gather(std::size_t line)
    {
        const std::uint8_t* in = row_.data();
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
        for (std::size_t j = 0; j < points; ++j) {
            const std::uint8_t* p = in + std::size_t(columns[j]) * N;
            TColor c;
            if constexpr (N == 1)
                c = TColor(p[0]) * 0x010101u; // a grey pixel: red, green and blue alike
            else
                c = rgb(p[0], p[1], p[2]);
            *reinterpret_cast<std::uint32_t*>(first + std::ptrdiff_t(j) * step) = c;
        }
    }

    const Plan& plan_;
    const int components_;
    std::vector<JSAMPLE> row_;
    std::vector<std::size_t> order_;
    std::size_t next_ = 0;
    ImageView target_;
};

// The steps that call libjpeg. Each returns false when libjpeg gave up on the data; nothing
// with a destructor lives in their frames, so the jump back skips no clean-up.
bool readHeader(Decompressor& d, const QByteArray& bytes)
{
    if (setjmp(d.err.jump))
        return false;
    // Older libjpegs take the buffer as non-const; none of them writes to it.
    jpeg_mem_src(&d.cinfo, reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    return true;
}

bool readRows(Decompressor& d, Gatherer& g)
{
    if (setjmp(d.err.jump))
        return false;
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const int y = static_cast<int>(d.cinfo.output_scanline);
        JSAMPROW row = g.buffer();
        jpeg_read_scanlines(&d.cinfo, &row, 1);
        g.take(y);
    }
    // Reads on to the end-of-image marker, as Qt's reader does: damage there fails too.
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

// The checks loadPicture makes before Qt's reader decodes, in its order: the start of a JPEG,
// the header as Qt's reader reads it, its size, the end-of-image marker. Returns the
// orientation Qt's reader applies.
QImageIOHandler::Transformations checkLikeLoadPicture(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (bytes.size() < 3 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF)
        pictureload::failNotFormat("obrázok JPEG");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        pictureload::failDamaged();
    const QSize declared = reader.size();
    if (declared.isValid())
        pictureload::checkSize(declared.width(), declared.height());
    if (!pictureload::jpegComplete(bytes))
        pictureload::failDamaged();
    return reader.transformation();
}

std::optional<Bitmap> decode(const QByteArray& bytes, int width, int height)
{
    const QImageIOHandler::Transformations orientation = checkLikeLoadPicture(bytes);

    Decompressor d;
    if (!readHeader(d, bytes))
        pictureload::failDamaged();
    jpeg_decompress_struct& cinfo = d.cinfo;
    int components;
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        components = 1;
    } else if ((cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) &&
               cinfo.num_components == 3) {
        // The same colour conversion as Qt's RGB rows. libjpeg-turbo writes them as R, G, B and
        // a spare byte, which the gathering reads a little faster; plain libjpeg as R, G, B.
#ifdef JCS_EXTENSIONS
        cinfo.out_color_space = JCS_EXT_RGBX;
        components = 4;
#else
        cinfo.out_color_space = JCS_RGB;
        components = 3;
#endif
    } else {
        return std::nullopt;
    }
    // Qt's reader at its default quality keeps libjpeg's defaults: the accurate integer DCT
    // and smooth ("fancy") upsampling of the colour planes. They are set here all the same.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.scale_num = cinfo.scale_denom = 1;

    const int storedWidth = static_cast<int>(cinfo.image_width);
    const int storedHeight = static_cast<int>(cinfo.image_height);
    pictureload::checkSize(storedWidth, storedHeight);
    const Plan plan = planFor(storedWidth, storedHeight, orientation, width, height);
    Bitmap target(width, height, clWhite);
    Gatherer gatherer(plan, components, storedWidth, target);
    if (!readRows(d, gatherer))
        pictureload::failDamaged();
    return target;
}

} // namespace

std::optional<Bitmap> loadStretchedJpeg(const QString& path, int width, int height)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != u"jpg" && suffix != u"jpeg")
        return std::nullopt;
    std::optional<Bitmap> result;
    pictureload::runNamed(path, [&] { result = decode(pictureload::readWholeFile(path), width, height); });
    return result;
}

} // namespace orbisko

#else // built without libjpeg: every JPEG goes through loadPicture

namespace orbisko {

std::optional<Bitmap> loadStretchedJpeg(const QString&, int, int)
{
    return std::nullopt;
}

} // namespace orbisko

#endif
