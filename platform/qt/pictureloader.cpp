#include "pictureloader.h"

#include "emfdecoder.h"
#include "wmfdecoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>

namespace orbisko {

namespace pictureload {

void failDamaged() { throw PictureError("údaje obrázka sú poškodené alebo neúplné"); }

void failNotFormat(const char* formatName)
{
    throw PictureError(std::string("obsah súboru nie je ") + formatName);
}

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
    constexpr std::int64_t maxPixels = maxPictureBytes / 4;
    if (width > maxPixels || height > maxPixels / width) {
        const double megabytes = double(width) * double(height) * 4.0 / (1024.0 * 1024.0);
        throw PictureError(QStringLiteral("obrázok je príliš veľký: %1 × %2 bodov by zabralo %3 MB pamäte, "
                                          "najviac sa dá %4 MB")
                               .arg(width)
                               .arg(height)
                               .arg(megabytes, 0, 'f', 0)
                               .arg(maxPictureBytes / (1024 * 1024))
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

enum class Kind { Jpeg, Bmp, Ico, Emf, Wmf };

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
    if (s == u"emf")
        return Kind::Emf;
    if (s == u"wmf")
        return Kind::Wmf;
    return std::nullopt;
}

const unsigned char* ubytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

} // namespace

QByteArray pictureload::readWholeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        fail(QStringLiteral("súbor neexistuje"));
    if (info.isDir())
        fail(QStringLiteral("je to priečinok, nie súbor"));
    if (!info.isFile())
        fail(QStringLiteral("nie je to obyčajný súbor"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("súbor sa nedá otvoriť na čítanie"));
    // Read at most one byte over the limit, so that not even a file that grows meanwhile can
    // make the read run away.
    QByteArray bytes = file.read(maxPictureFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("súbor sa nedá prečítať"));
    if (bytes.size() > maxPictureFileBytes)
        fail(QStringLiteral("súbor je príliš veľký (viac ako %1 MB)").arg(maxPictureFileBytes / (1024 * 1024)));
    if (bytes.isEmpty())
        fail(QStringLiteral("súbor je prázdny"));
    return bytes;
}

bool pictureload::jpegComplete(const QByteArray& bytes)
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
            while (pos + 1 < n && !(d[pos] == 0xFF && d[pos + 1] != 0x00 && d[pos + 1] != 0xFF
                                    && !(d[pos + 1] >= 0xD0 && d[pos + 1] <= 0xD7)))
                ++pos;
            if (pos + 1 >= n)
                return false;
        }
    }
}

namespace {

std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) { return std::uint32_t(le16(p)) | std::uint32_t(le16(p + 2)) << 16; }
std::uint32_t be32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The parts of a bitmap's headers that matter before decoding.
struct BmpHeader {
    std::int64_t width = 0, height = 0, bits = 0;
    std::uint32_t compression = 0, pixelsAt = 0;
};

BmpHeader readBmpHeader(const QByteArray& bytes)
{
    const unsigned char* d = ubytes(bytes);
    const std::size_t n = std::size_t(bytes.size());
    if (n < 26)
        pictureload::failDamaged();
    BmpHeader h;
    h.pixelsAt = le32(d + 10);
    const std::uint32_t infoSize = le32(d + 14);
    if (infoSize == 12) { // the old core header
        h.width = le16(d + 18);
        h.height = le16(d + 20);
        h.bits = le16(d + 24);
        return h;
    }
    if (infoSize < 40 || n < 34)
        pictureload::failDamaged();
    h.width = std::int32_t(le32(d + 18));
    h.height = std::int32_t(le32(d + 22));
    h.bits = le16(d + 28);
    h.compression = le32(d + 30);
    return h;
}

// Whether an uncompressed bitmap holds all the rows its header promises (Qt's reader leaves the
// missing rows of a truncated one as they happen to be and calls it a success).
bool bmpIsComplete(const BmpHeader& h, std::size_t fileSize)
{
    if (h.compression != 0 && h.compression != 3 && h.compression != 6)
        return true; // run-length and embedded data: Qt's reader judges those
    const std::int64_t stride = (std::abs(h.width) * h.bits + 31) / 32 * 4;
    return std::int64_t(h.pixelsAt) + stride * std::abs(h.height) <= std::int64_t(fileSize);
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
            continue; // an entry outside the file can't be read; another one may do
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
    case Kind::Bmp: {
        format = "bmp";
        if (n < 2 || d[0] != 'B' || d[1] != 'M')
            pictureload::failNotFormat("bitmapa BMP");
        const BmpHeader h = readBmpHeader(bytes);
        pictureload::checkSize(std::abs(h.width), std::abs(h.height));
        if (!bmpIsComplete(h, n))
            pictureload::failDamaged();
        break;
    }
    case Kind::Ico:
        format = "ico";
        if (n < 6 || le16(d) != 0 || le16(d + 2) != 1)
            pictureload::failNotFormat("ikona ICO");
        imageIndex = largestIconImage(bytes);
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
    if (!reader.canRead())
        pictureload::failDamaged();
    if (imageIndex > 0 && !reader.jumpToImage(imageIndex))
        pictureload::failDamaged();
    const QSize declared = reader.size();
    if (declared.isValid())
        pictureload::checkSize(declared.width(), declared.height());
    if (kind == Kind::Jpeg && !pictureload::jpegComplete(bytes))
        pictureload::failDamaged();

    const QImage image = reader.read();
    if (image.isNull())
        pictureload::failDamaged();
    pictureload::checkSize(image.width(), image.height());
    return pictureload::onWhite(image);
}

QImage decode(const QString& path, std::optional<Kind> forced)
{
    const QFileInfo info(path);
    std::optional<Kind> kind = forced;
    if (!kind) {
        if (!info.exists())
            fail(QStringLiteral("súbor neexistuje"));
        kind = kindOfSuffix(info.suffix());
        if (!kind) {
            const QString known = QStringLiteral(".jpg, .jpeg, .bmp, .ico, .emf a .wmf");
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
    const QByteArray bytes = pictureload::readWholeFile(path);
    switch (*kind) {
#ifdef ORBISKO_HAVE_EMF
    case Kind::Emf:
        return decodeEmf(bytes);
#endif
#ifdef ORBISKO_HAVE_WMF
    case Kind::Wmf:
        return decodeWmf(bytes);
#endif
    default:
        return decodeWithQt(bytes, *kind);
    }
}

QImage load(const QString& path, std::optional<Kind> forced)
{
    QImage image;
    pictureload::runNamed(path, [&] { image = decode(path, forced); });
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

QImage loadJpeg(const QString& path) { return load(path, Kind::Jpeg); }

} // namespace orbisko
