#include "pictureloader.h"

#include "bmpreader.h"
#include "metafileprocess.h"
#ifdef ORBISKO_HAVE_JPEGSTREAM
#include "jpegdecoder.h"
#endif

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orbisko {

namespace pictureload {

void failDamaged() { throw PictureError("údaje obrázka sú poškodené alebo neúplné"); }

void failNotFormat(const char* formatName) { throw PictureError(std::string("obsah súboru nie je ") + formatName); }

void failUndrawable()
{
    throw PictureError("metasúbor sa nepodarilo vykresliť, jeho záznamy sú poškodené alebo nepodporované");
}

void checkSize(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        throw PictureError(QStringLiteral("obrázok je prázdny (%1 × %2 bodov)")
                               .arg(std::max<std::int64_t>(width, 0))
                               .arg(std::max<std::int64_t>(height, 0))
                               .toStdString());
    // Compared in whole pixels so that no product can overflow.
    const std::int64_t limit = pictureByteLimit();
    const std::int64_t maxPixels = limit / 4;
    if (width > maxPixels || height > maxPixels / width) {
        const double megabytes = double(width) * double(height) * 4.0 / (1024.0 * 1024.0);
        throw PictureError(QStringLiteral("obrázok je príliš veľký: %1 × %2 bodov by zabralo %3 MB pamäte, "
                                          "najviac sa dá %4 MB")
                               .arg(width)
                               .arg(height)
                               .arg(megabytes, 0, 'f', 0)
                               .arg(limit / (1024 * 1024))
                               .toStdString());
    }
}

// A white-backed RGB32 copy: premultiplied colour plus the white that shows through.
QImage onWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.size(), QImage::Format_RGB32);
    if (out.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < src.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const int clear = 255 - qAlpha(s[x]);
            o[x] = qRgb(qRed(s[x]) + clear, qGreen(s[x]) + clear, qBlue(s[x]) + clear);
        }
    }
    return out;
}

} // namespace pictureload

namespace {

enum class Kind { Jpeg, Bmp, Ico, Png, Gif, Emf, Wmf };

[[noreturn]] void fail(const QString& cause) { throw PictureError(cause.toStdString()); }

std::optional<Kind> kindOfSuffix(const QString& suffix)
{
    const QString s = suffix.toLower();
    if (s == u"jpg" || s == u"jpeg")
        return Kind::Jpeg;
    if (s == u"bmp")
        return Kind::Bmp;
    if (s == u"ico")
        return Kind::Ico;
    if (s == u"png")
        return Kind::Png;
    if (s == u"gif")
        return Kind::Gif;
    if (s == u"emf")
        return Kind::Emf;
    if (s == u"wmf")
        return Kind::Wmf;
    return std::nullopt;
}

const unsigned char* ubytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

} // namespace

void pictureload::openFile(QFile& file)
{
    const QFileInfo info(file.fileName());
    if (!info.exists())
        fail(QStringLiteral("súbor neexistuje"));
    if (info.isDir())
        fail(QStringLiteral("je to priečinok, nie súbor"));
    if (!info.isFile())
        fail(QStringLiteral("nie je to obyčajný súbor"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("súbor sa nedá otvoriť na čítanie"));
    if (file.size() == 0)
        fail(QStringLiteral("súbor je prázdny"));
}

namespace {

// Whether a JPEG's marker chain runs to its end-of-image marker (Qt's reader pads a truncated
// JPEG with grey and calls it a success).
bool jpegComplete(const QByteArray& bytes)
{
    const unsigned char* d = ubytes(bytes);
    const std::size_t n = std::size_t(bytes.size());
    std::size_t pos = 2; // after the start-of-image marker
    for (;;) {
        while (pos < n && d[pos] != 0xFF) // stray bytes between segments
            ++pos;
        while (pos < n && d[pos] == 0xFF) // fill bytes before a marker
            ++pos;
        if (pos >= n)
            return false;
        const unsigned char marker = d[pos++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00)
            continue;
        if (n - pos < 2)
            return false;
        const std::size_t length = std::size_t(d[pos]) << 8 | d[pos + 1];
        if (length < 2 || length > n - pos)
            return false;
        pos += length;
        if (marker == 0xDA) { // entropy-coded data follows until the next real marker
            while (pos + 1 < n && !(d[pos] == 0xFF && d[pos + 1] != 0x00 && d[pos + 1] != 0xFF &&
                                    !(d[pos + 1] >= 0xD0 && d[pos + 1] <= 0xD7)))
                ++pos;
            if (pos + 1 >= n)
                return false;
        }
    }
}

std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) { return std::uint32_t(le16(p)) | std::uint32_t(le16(p + 2)) << 16; }
std::uint32_t be32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The chosen image of an icon: the largest, and of two equally large the one with more colours.
int largestIconImage(const QByteArray& bytes)
{
    const unsigned char* d = ubytes(bytes);
    const std::size_t n = std::size_t(bytes.size());
    const int count = le16(d + 4);
    if (count == 0)
        pictureload::checkSize(0, 0);
    if (6 + std::size_t(count) * 16 > n)
        pictureload::failDamaged();
    int best = -1;
    std::int64_t bestArea = -1, bestBits = -1;
    for (int i = 0; i < count; ++i) {
        const unsigned char* e = d + 6 + i * 16;
        std::int64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bits = le16(e + 6);
        const std::uint32_t length = le32(e + 8), offset = le32(e + 12);
        if (offset > n || length > n - offset)
            pictureload::failDamaged(); // a truncated icon
        static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (length >= 24 && std::equal(png, png + 8, d + offset)) {
            w = be32(d + offset + 16);
            h = be32(d + offset + 20);
            bits = 32;
        }
        pictureload::checkSize(w, h);
        if (w * h > bestArea || (w * h == bestArea && bits > bestBits)) {
            best = i;
            bestArea = w * h;
            bestBits = bits;
        }
    }
    if (best < 0)
        pictureload::failDamaged();
    return best;
}

std::uint32_t be32at(const QByteArray& b, std::size_t at) { return be32(ubytes(b) + at); }

// Whether a PNG's chunks run to its end chunk (Qt's reader keeps what it decoded of a truncated
// one and calls it a success).
bool pngComplete(const QByteArray& bytes)
{
    const std::size_t n = std::size_t(bytes.size());
    std::size_t pos = 8;
    while (n - pos >= 12) {
        const std::uint32_t length = be32at(bytes, pos);
        const bool end = bytes.mid(qsizetype(pos) + 4, 4) == "IEND";
        if (length > n - pos - 12)
            return false;
        pos += 12 + length;
        if (end)
            return true;
    }
    return false;
}

// Whether a GIF holds its first image whole: the blocks before it and its data up to the
// terminating empty block.
bool gifFirstFrameComplete(const QByteArray& bytes)
{
    const unsigned char* d = ubytes(bytes);
    const std::size_t n = std::size_t(bytes.size());
    if (n < 13)
        return false;
    std::size_t pos = 13;
    if (d[10] & 0x80) // global colour table
        pos += std::size_t(3) << ((d[10] & 7) + 1);
    const auto skipSubBlocks = [&] {
        while (pos < n && d[pos] != 0)
            pos += 1 + std::size_t(d[pos]);
        if (pos >= n)
            return false;
        ++pos;
        return true;
    };
    while (pos < n) {
        const unsigned char block = d[pos++];
        if (block == 0x21) { // extension: label, then sub-blocks
            ++pos;
            if (!skipSubBlocks())
                return false;
        } else if (block == 0x2C) { // image: descriptor, local colour table, code size, data
            if (n - pos < 9)
                return false;
            const unsigned char flags = d[pos + 8];
            pos += 9;
            if (flags & 0x80)
                pos += std::size_t(3) << ((flags & 7) + 1);
            ++pos; // the LZW code size
            return pos <= n && skipSubBlocks();
        } else {
            return false; // the trailer before any image, or garbage
        }
    }
    return false;
}

QImage decodeWithQt(const QByteArray& bytes, Kind kind)
{
    const unsigned char* d = ubytes(bytes);
    const std::size_t n = std::size_t(bytes.size());
    const char* format = "jpeg";
    int imageIndex = 0;
    switch (kind) {
    case Kind::Jpeg:
        if (n < 3 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF)
            pictureload::failNotFormat("obrázok JPEG");
        break;
    case Kind::Bmp:
        format = "bmp";
        bmp::check(bytes.left(bmp::headBytes), std::int64_t(n));
        break;
    case Kind::Ico:
        format = "ico";
        if (n < 6 || le16(d) != 0 || le16(d + 2) != 1)
            pictureload::failNotFormat("ikona ICO");
        imageIndex = largestIconImage(bytes);
        break;
    case Kind::Png:
        format = "png";
        if (!bytes.startsWith("\x89PNG\r\n\x1A\n"))
            pictureload::failNotFormat("obrázok PNG");
        if (!pngComplete(bytes))
            pictureload::failDamaged();
        break;
    case Kind::Gif:
        format = "gif";
        if (!bytes.startsWith("GIF87a") && !bytes.startsWith("GIF89a"))
            pictureload::failNotFormat("obrázok GIF");
        if (n >= 10) // Qt's reader makes a picture of the logical screen's size
            pictureload::checkSize(le16(d + 6), le16(d + 8));
        if (!gifFirstFrameComplete(bytes))
            pictureload::failDamaged();
        break;
    default:
        break;
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false); // the extension decides, never the content
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // Qt's own limit is far below ours; the size is checked here before the reader allocates.
    reader.setAllocationLimit(int(std::min<std::int64_t>(pictureByteLimit() / (1024 * 1024) + 1, INT_MAX)));
    if (!reader.canRead())
        pictureload::failDamaged();
    if (imageIndex > 0 && !reader.jumpToImage(imageIndex))
        pictureload::failDamaged();
    const QSize declared = reader.size();
    if (declared.isValid())
        pictureload::checkSize(declared.width(), declared.height());
    if (kind == Kind::Jpeg && !jpegComplete(bytes))
        pictureload::failDamaged();

    const QImage image = reader.read();
    if (image.isNull())
        pictureload::failDamaged();
    pictureload::checkSize(image.width(), image.height());
    return pictureload::onWhite(image);
}

// An RGB32 picture of the given size, its pixels not yet set.
QImage newPicture(int width, int height)
{
    pictureload::checkSize(width, height);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    // A large picture is written once from end to end: in huge pages the kernel faults it in
    // with a few hundred faults instead of tens of thousands.
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(image.bits());
    const std::uintptr_t from = (at + huge - 1) & ~(huge - 1),
                         to = (at + std::uintptr_t(image.sizeInBytes())) & ~(huge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    return image;
}

// The whole file for a decoder that takes its bytes from memory: as much as the file holds, never
// the whole limit reserved up front.
QByteArray readRest(QFile& file)
{
    if (file.size() > maxPictureFileBytes)
        fail(QStringLiteral("súbor je príliš veľký (viac ako %1 MB)").arg(maxPictureFileBytes / (1024 * 1024)));
    file.seek(0);
    QByteArray bytes = file.read(file.size());
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
        fail(QStringLiteral("súbor sa nedá prečítať"));
    return bytes;
}

QImage decodeJpeg(QFile& file)
{
#ifdef ORBISKO_HAVE_JPEGSTREAM
    const QByteArray start = file.peek(3);
    const unsigned char* d = ubytes(start);
    if (start.size() < 3 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF)
        pictureload::failNotFormat("obrázok JPEG");
    jpeg::Decoder decoder(file);
    if (decoder.readHeader()) {
        const int w = decoder.width(), h = decoder.height();
        const auto t = decoder.orientation();
        const bool mirror = t.testFlag(QImageIOHandler::TransformationMirror);
        const bool flip = t.testFlag(QImageIOHandler::TransformationFlip);
        if (!t.testFlag(QImageIOHandler::TransformationRotate90)) {
            // Each row lands in its place; a mirrored one is turned round where it lies.
            QImage image = newPicture(w, h);
            decoder.decode(
                [&](int y) { return reinterpret_cast<std::uint32_t*>(image.scanLine(flip ? h - 1 - y : y)); },
                [&](int, const std::uint32_t* row) {
                    if (mirror)
                        std::reverse(const_cast<std::uint32_t*>(row), const_cast<std::uint32_t*>(row) + w);
                });
            return image;
        }
        // Turned a quarter clockwise after the mirroring and flipping: stored row y becomes
        // column h-1-y' of the picture (y' the flipped row), stored column x its row x'.
        QImage image = newPicture(h, w);
        auto* bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        decoder.decode({}, [&](int y, const std::uint32_t* row) {
            const int column = h - 1 - (flip ? h - 1 - y : y);
            for (int x = 0; x < w; ++x) {
                const int shownRow = mirror ? w - 1 - x : x;
                reinterpret_cast<std::uint32_t*>(bits + stride * shownRow)[column] = row[x];
            }
        });
        return image;
    }
    // Colours that only Qt's reader converts (CMYK, YCCK).
#endif
    return decodeWithQt(readRest(file), Kind::Jpeg);
}

QImage decodeBmp(QFile& file)
{
    const std::optional<bmp::Layout> layout = bmp::check(file.peek(bmp::headBytes), file.size());
    if (!layout)
        return decodeWithQt(readRest(file), Kind::Bmp);
    QImage image = newPicture(layout->width, layout->height);
    bmp::readRows(file, *layout, [&](int y) { return reinterpret_cast<std::uint32_t*>(image.scanLine(y)); });
    return image;
}

QImage decode(const QString& path, std::optional<Kind> forced, int metafileSeconds)
{
    const QFileInfo info(path);
    std::optional<Kind> kind = forced;
    if (!kind) {
        if (!info.exists())
            fail(QStringLiteral("súbor neexistuje"));
        kind = kindOfSuffix(info.suffix());
        if (!kind) {
            const QString known = QStringLiteral(".jpg, .jpeg, .bmp, .ico, .png, .gif, .emf a .wmf");
            if (!info.suffix().isEmpty())
                fail(QStringLiteral("prípona „.%1“ nie je podporovaná, podporované sú %2").arg(info.suffix(), known));
            fail(QStringLiteral("súbor nemá príponu, podporované sú %1").arg(known));
        }
    }
#ifndef ORBISKO_HAVE_EMF
    if (*kind == Kind::Emf) // the libraries were missing where this was built
        fail(QStringLiteral("tento build Orbiska nevie čítať metasúbory EMF"));
#endif
#ifndef ORBISKO_HAVE_WMF
    if (*kind == Kind::Wmf)
        fail(QStringLiteral("tento build Orbiska nevie čítať metasúbory WMF"));
#endif
    QFile file(path);
    pictureload::openFile(file);
    switch (*kind) {
    case Kind::Jpeg:
        return decodeJpeg(file);
    case Kind::Bmp:
        return decodeBmp(file);
    case Kind::Emf:
        return metafile::drawInHelper(readRest(file), metafile::Kind::Emf, metafileSeconds);
    case Kind::Wmf:
        return metafile::drawInHelper(readRest(file), metafile::Kind::Wmf, metafileSeconds);
    default:
        return decodeWithQt(readRest(file), *kind);
    }
}

QImage load(const QString& path, std::optional<Kind> forced, int metafileSeconds = defaultMetafileSeconds)
{
    QImage image;
    pictureload::runNamed(path, [&] { image = decode(path, forced, metafileSeconds); });
    return image;
}

} // namespace

namespace pictureload {

void runNamed(const QString& path, const std::function<void()>& work)
{
    const QString name = QFileInfo(path).fileName();
    QString cause;
    try {
        work();
        return;
    } catch (const PictureError& e) {
        cause = QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
        cause = QStringLiteral("na obrázok nie je dosť pamäte");
    }
    throw PictureError(QStringLiteral("Obrázok „%1“ sa nedá načítať: %2.").arg(name, cause).toStdString());
}

} // namespace pictureload

QImage loadPicture(const QString& path) { return load(path, std::nullopt); }

QImage loadPictureWithin(const QString& path, int metafileSeconds) { return load(path, std::nullopt, metafileSeconds); }

std::int64_t pictureByteLimit()
{
    std::int64_t limit = maxPictureBytes;
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        limit = std::min(limit, std::int64_t(pages) * pageSize);
#endif
    return limit;
}

QImage loadJpeg(const QString& path) { return load(path, Kind::Jpeg); }

} // namespace orbisko
