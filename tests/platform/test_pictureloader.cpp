// Picture loading: each kind of file from fixtures the tests write themselves, the bad files, and
// the real-world samples of the shared samples folder when it is there.
#include "pictureloader.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

using namespace orbisko;

namespace {

// Little-endian writer for the hand-made metafiles and icons.
struct Le {
    QByteArray b;
    Le& u8(int v)
    {
        b.append(char(v & 0xFF));
        return *this;
    }
    Le& u16(int v) { return u8(v).u8(v >> 8); }
    Le& u32(qint64 v) { return u16(int(v & 0xFFFF)).u16(int((v >> 16) & 0xFFFF)); }
    Le& bytes(const QByteArray& x)
    {
        b.append(x);
        return *this;
    }
};

// Whether this build draws the metafile named `name`; a build made without libemf2svg and librsvg
// refuses .emf files, one without libwmf .wmf files.
bool metafileDecoderBuilt(const QString& name)
{
#ifndef ORBISKO_HAVE_EMF
    if (name.endsWith(QLatin1String(".emf")))
        return false;
#endif
#ifndef ORBISKO_HAVE_WMF
    if (name.endsWith(QLatin1String(".wmf")))
        return false;
#endif
    (void)name;
    return true;
}

#define SKIP_UNLESS_DRAWN(name)                                                                                        \
    do {                                                                                                               \
        if (!metafileDecoderBuilt(name))                                                                               \
            QSKIP("this build has no decoder for these metafiles");                                                    \
    } while (false)

constexpr QRgb red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
constexpr quint32 colorRefRed = 0x0000FF, colorRefBlue = 0xFF0000; // 0x00BBGGRR

// An enhanced metafile of a 100 x 50 picture at 96 DPI: white, a red rectangle (10,10)-(60,40)
// and a blue one (70,5)-(95,45), both without outline, in device units of a 96 DPI reference
// device. frameScale enlarges the frame (the picture grows, the drawing keeps its place);
// deviceScale makes the reference device that many times finer (the drawing shrinks).
QByteArray emf(int frameScale = 1, int deviceScale = 1, int frameRight = 2645, int frameBottom = 1322,
               bool drawing = true)
{
    Le r;
    if (drawing) {
        r.u32(39).u32(24).u32(1).u32(0).u32(colorRefRed).u32(0);  // CREATEBRUSHINDIRECT 1 red
        r.u32(39).u32(24).u32(2).u32(0).u32(colorRefBlue).u32(0); // CREATEBRUSHINDIRECT 2 blue
        r.u32(37).u32(12).u32(0x80000008);                        // SELECTOBJECT NULL_PEN
        r.u32(37).u32(12).u32(1);                                 // SELECTOBJECT red
        r.u32(43).u32(24).u32(10).u32(10).u32(60).u32(40);        // RECTANGLE
        r.u32(37).u32(12).u32(2);                                 // SELECTOBJECT blue
        r.u32(43).u32(24).u32(70).u32(5).u32(95).u32(45);         // RECTANGLE
    }
    r.u32(14).u32(20).u32(0).u32(16).u32(20); // EOF
    Le h;
    h.u32(1).u32(108);                                                                          // EMR_HEADER
    h.u32(0).u32(0).u32(drawing ? 99 : -1).u32(drawing ? 49 : -1);                              // bounds, device pixels
    h.u32(0).u32(0).u32(qint64(frameRight) * frameScale).u32(qint64(frameBottom) * frameScale); // frame, 0.01 mm
    h.u32(0x464D4520).u32(0x10000).u32(108 + r.b.size()).u32(9);
    h.u16(3).u16(0).u32(0).u32(0).u32(0);
    h.u32(1920 * deviceScale).u32(1080 * deviceScale).u32(508).u32(286); // reference device
    h.u32(0).u32(0).u32(0);
    h.u32(508000).u32(285750); // the same in micrometres
    return h.b + r.b;
}

// The same drawing as a Windows metafile in units of 1/inch, with a placeable header whose frame
// is (0,0)-(100,50) units, or without that header.
QByteArray wmf(int inch = 96, bool placeable = true, int frameRight = 100, int frameBottom = 50, bool drawing = true)
{
    Le r;
    if (drawing) {
        r.u32(5).u16(0x020B).u16(0).u16(0);                  // SETWINDOWORG y, x
        r.u32(5).u16(0x020C).u16(50).u16(100);               // SETWINDOWEXT y, x
        r.u32(8).u16(0x02FA).u16(5).u16(0).u16(0).u32(0);    // CREATEPENINDIRECT PS_NULL -> 0
        r.u32(4).u16(0x012D).u16(0);                         // SELECTOBJECT 0
        r.u32(7).u16(0x02FC).u16(0).u32(colorRefRed).u16(0); // CREATEBRUSHINDIRECT -> 1
        r.u32(4).u16(0x012D).u16(1);
        r.u32(7).u16(0x041B).u16(40).u16(60).u16(10).u16(10); // RECTANGLE bottom, right, top, left
        r.u32(4).u16(0x01F0).u16(1);                          // DELETEOBJECT 1
        r.u32(7).u16(0x02FC).u16(0).u32(colorRefBlue).u16(0); // -> 1
        r.u32(4).u16(0x012D).u16(1);
        r.u32(7).u16(0x041B).u16(45).u16(95).u16(5).u16(70);
    }
    r.u32(3).u16(0); // EOF
    Le m;
    m.u16(1).u16(9).u16(0x0300).u32(9 + r.b.size() / 2).u16(2).u32(8).u16(0);
    if (!placeable)
        return m.b + r.b;
    Le p;
    p.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(frameRight).u16(frameBottom).u16(inch).u32(0);
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(quint8(p.b[i]) | quint8(p.b[i + 1]) << 8);
    p.u16(sum);
    return p.b + m.b + r.b;
}

// A placeable Windows metafile of 100 x 50 units at 96 units an inch: the given records, then a
// rectangle.
QByteArray wmfWith(const QByteArray& records)
{
    Le r;
    r.u32(5).u16(0x020B).u16(0).u16(0);    // SETWINDOWORG y, x
    r.u32(5).u16(0x020C).u16(50).u16(100); // SETWINDOWEXT y, x
    r.bytes(records);
    r.u32(7).u16(0x041B).u16(40).u16(60).u16(10).u16(10); // RECTANGLE bottom, right, top, left
    r.u32(3).u16(0);                                      // EOF
    Le m;
    m.u16(1).u16(9).u16(0x0300).u32(9 + r.b.size() / 2).u16(2).u32(32).u16(0);
    Le p;
    p.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(100).u16(50).u16(96).u32(0);
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(quint8(p.b[i]) | quint8(p.b[i + 1]) << 8);
    p.u16(sum);
    return p.b + m.b + r.b;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("can't encode the fixture as %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// Four quadrants: red, green / blue, white.
QImage quadrants(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, y < h / 2 ? (x < w / 2 ? red : green) : (x < w / 2 ? blue : white));
    return img;
}

QByteArray jpegOf(const QImage& img) { return encoded(img, "jpeg", 100); }

// An icon holding the given images as PNG entries, in this order.
QByteArray icoOf(const QList<QImage>& images)
{
    QList<QByteArray> pngs;
    for (const QImage& img : images)
        pngs.append(encoded(img, "png"));
    Le d;
    d.u16(0).u16(1).u16(int(images.size()));
    qint64 offset = 6 + 16 * images.size();
    for (int i = 0; i < images.size(); ++i) {
        d.u8(images[i].width() % 256).u8(images[i].height() % 256).u8(0).u8(0).u16(1).u16(32);
        d.u32(pngs[i].size()).u32(offset);
        offset += pngs[i].size();
    }
    for (const QByteArray& png : pngs)
        d.bytes(png);
    return d.b;
}

// A JPEG's frame header (SOF0) rewritten to claim another size.
QByteArray withJpegSize(QByteArray jpeg, int w, int h)
{
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    jpeg[sof + 5] = char(h >> 8);
    jpeg[sof + 6] = char(h);
    jpeg[sof + 7] = char(w >> 8);
    jpeg[sof + 8] = char(w);
    return jpeg;
}

// A bitmap's info header rewritten to claim another size (its pixels stay as they are).
QByteArray withBmpSize(QByteArray bmp, qint32 w, qint32 h)
{
    Le v;
    v.u32(w).u32(h);
    bmp.replace(18, 8, v.b);
    return bmp;
}

// Noise: every pixel differs from its neighbours, so a pixel from the wrong row or column shows.
QImage noise(QSize size, bool grey = false)
{
    QImage img(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            quint32 h = quint32(x) * 0x9E3779B1u ^ quint32(y) * 0x85EBCA77u;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 13;
            if (grey)
                img.scanLine(y)[x] = uchar(h);
            else
                img.setPixel(x, y, qRgb(int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255)));
        }
    return img;
}

QByteArray progressiveJpegOf(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(true);
    if (!writer.write(img))
        qFatal("can't encode the fixture: %s", qPrintable(writer.errorString()));
    return bytes;
}

QByteArray be16(int v) { return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v)); }

// The JPEG with an APP1 Exif segment carrying only the orientation (1..8), after the JFIF segment.
QByteArray withOrientation(const QByteArray& jpeg, int orientation)
{
    const QByteArray tiff = QByteArray("II\x2A\0", 4) + QByteArray("\x08\0\0\0", 4) // little-endian, IFD at 8
                            + QByteArray("\x01\0", 2)                               // one entry
                            + QByteArray("\x12\x01\x03\0\x01\0\0\0", 8)             // Orientation, SHORT, 1
                            + QByteArray(1, char(orientation)) + QByteArray(7, '\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const qsizetype at = 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5])); // after the JFIF segment
    return jpeg.left(at) + "\xFF\xE1" + be16(int(payload.size()) + 2) + payload + jpeg.mid(at);
}

// The entropy-coded data of the first scan: where it starts and where the next marker is.
std::pair<qsizetype, qsizetype> firstScan(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    const qsizetype data = sos + 2 + (uchar(jpeg[sos + 2]) << 8 | uchar(jpeg[sos + 3]));
    qsizetype end = data;
    while (!(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 &&
             (uchar(jpeg[end + 1]) < 0xD0 || uchar(jpeg[end + 1]) > 0xD7)))
        ++end;
    return {sos, end};
}

// The first half of a JPEG closed with an end-of-image marker, as a cut download "repaired".
QByteArray cutAndClosed(const QByteArray& jpeg) { return jpeg.left(jpeg.size() / 2) + "\xFF\xD9"; }

// The middle of the scan data overwritten with one bits (0xFF 0x00 after stuffing): a Huffman code
// made of ones only never exists.
QByteArray withBadHuffmanCode(QByteArray jpeg)
{
    const auto [sos, end] = firstScan(jpeg);
    qsizetype at = (sos + end) / 2;
    if (uchar(jpeg[at - 1]) == 0xFF)
        ++at;
    for (int i = 0; i < 16; ++i)
        jpeg.replace(at + 2 * i, 2, QByteArray("\xFF\0", 2));
    return jpeg;
}

// A progressive JPEG whose first scan follows itself the given number of times.
QByteArray withRepeatedScan(const QByteArray& jpeg, int times)
{
    const auto [sos, end] = firstScan(jpeg);
    return jpeg.left(end) + jpeg.mid(sos, end - sos).repeated(times) + jpeg.mid(end);
}

// An uncompressed bitmap of img: 24 or 32 bits a pixel, stored bottom-up or top-down.
QByteArray bmpOf(const QImage& img, int bits, bool topDown)
{
    const int stride = (img.width() * bits + 31) / 32 * 4;
    QByteArray pixels;
    for (int r = 0; r < img.height(); ++r) {
        const int y = topDown ? r : img.height() - 1 - r;
        QByteArray row;
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            row.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p)));
            if (bits == 32)
                row.append(char(0x5A)); // not alpha: the 40-byte header has no alpha mask
        }
        pixels += row + QByteArray(stride - row.size(), '\0');
    }
    Le b;
    b.u8('B').u8('M').u32(54 + pixels.size()).u32(0).u32(54);
    b.u32(40).u32(img.width()).u32(topDown ? -img.height() : img.height()).u16(1).u16(bits).u32(0);
    b.u32(pixels.size()).u32(2835).u32(2835).u32(0).u32(0);
    return b.b + pixels;
}

// A GIF of the given frames, each drawn in the four colours red, green, blue and white. The
// pixels are written as literal codes, the code table cleared before it would grow.
QByteArray gifOf(const QList<QImage>& frames)
{
    const QRgb palette[4] = {red, green, blue, white};
    const QImage& first = frames.first();
    Le g;
    g.bytes("GIF89a").u16(first.width()).u16(first.height()).u8(0x81).u8(0).u8(0); // 4-colour table
    for (const QRgb c : palette)
        g.u8(qRed(c)).u8(qGreen(c)).u8(qBlue(c));
    for (const QImage& frame : frames) {
        g.u8(0x2C).u16(0).u16(0).u16(frame.width()).u16(frame.height()).u8(0);
        g.u8(2); // code size: codes of 3 bits, clear 4, end 5
        QByteArray data;
        quint32 acc = 0;
        int nbits = 0, sinceClear = 0;
        const auto put = [&](int code) {
            acc |= quint32(code) << nbits;
            nbits += 3;
            while (nbits >= 8) {
                data.append(char(acc & 0xFF));
                acc >>= 8;
                nbits -= 8;
            }
        };
        put(4);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                if (sinceClear == 2) { // the next code would make the table reach 8 entries
                    put(4);
                    sinceClear = 0;
                }
                const QRgb p = frame.pixel(x, y) | 0xFF000000;
                put(int(std::find(palette, palette + 4, p) - palette));
                ++sinceClear;
            }
        put(5);
        if (nbits > 0)
            data.append(char(acc & 0xFF));
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            g.u8(int(block.size())).bytes(block);
        }
        g.u8(0);
    }
    g.u8(0x3B);
    return g.b;
}

// What Qt's reader makes of the bytes, as an opaque RGB32 picture.
QImage qtDecoded(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

QString sampleDir()
{
    for (const QString& dir :
         {QStringLiteral(ORBISKO_SOURCE_DIR "/../shared/samples"), QStringLiteral("/work/shared/samples")})
        if (QFileInfo(dir).isDir())
            return QDir(dir).canonicalPath();
    return {};
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class PictureLoaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("can't write the fixture %s", qPrintable(path));
        return path;
    }

    // The error text of a load that must fail, or a test failure when it loads.
    static QString failureOf(const std::function<QImage()>& load)
    {
        try {
            const QImage img = load();
            return QStringLiteral("<loaded %1 x %2>").arg(img.width()).arg(img.height());
        } catch (const PictureError& e) {
            return QString::fromUtf8(e.what());
        }
    }

    static void verifyPicture(const QImage& img, QSize size)
    {
        QCOMPARE(img.format(), QImage::Format_RGB32);
        QCOMPARE(img.size(), size);
    }

    // The red and blue rectangles of emf() and wmf(), drawn at the given scale on a white picture
    // of the given size.
    static void verifyRectangles(const QImage& img, QSize size, double scale)
    {
        verifyPicture(img, size);
        const struct {
            int x, y;
            QRgb colour;
        } probes[] = {{35, 25, red}, {12, 12, red},   {58, 38, red},   {82, 25, blue},  {72, 7, blue}, {93, 43, blue},
                      {3, 3, white}, {65, 25, white}, {35, 45, white}, {98, 48, white}, {82, 2, white}};
        for (const auto& p : probes) {
            const int x = int(p.x * scale), y = int(p.y * scale);
            QVERIFY2(near(img.pixel(x, y), p.colour, 8),
                     qPrintable(QStringLiteral("pixel (%1, %2) is %3").arg(x).arg(y).arg(img.pixel(x, y), 8, 16)));
        }
        QCOMPARE(img.pixel(size.width() - 1, size.height() - 1), white);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void jpegBmpIcoFromQt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("tolerance");
        const QImage q = quadrants(40, 30);
        QTest::newRow("jpg") << "kolo.jpg" << jpegOf(q) << 24;
        QTest::newRow("JPEG upper case") << "KOLO.JPEG" << jpegOf(q) << 24;
        QTest::newRow("bmp") << "kolo.bmp" << encoded(q, "bmp") << 0;
        QTest::newRow("Bmp mixed case") << "kolo.Bmp" << encoded(q, "bmp") << 0;
        QTest::newRow("ico") << "kolo.ico" << encoded(q, "ico") << 0;
        QTest::newRow("png") << "kolo.png" << encoded(q, "png") << 0;
        QTest::newRow("gif") << "kolo.GIF" << gifOf({q}) << 0;
        QImage blank(40, 30, QImage::Format_RGB32);
        blank.fill(white);
        QTest::newRow("gif, the first of two frames") << "kolo.gif" << gifOf({q, blank}) << 0;
    }
    void jpegBmpIcoFromQt()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, tolerance);
        const QImage img = loadPicture(write(name, bytes));
        verifyPicture(img, QSize(40, 30));
        QVERIFY(near(img.pixel(5, 5), red, tolerance));
        QVERIFY(near(img.pixel(34, 5), green, tolerance));
        QVERIFY(near(img.pixel(5, 24), blue, tolerance));
        QVERIFY(near(img.pixel(34, 24), white, tolerance));
    }

    // The loader's own decoders give Qt's readers' pixels to the byte, whatever the file's layout.
    void sameAsQtReader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        const QImage n = noise(QSize(397, 251));
        const QByteArray jpeg = encoded(n, "jpeg", 85);
        QTest::newRow("jpeg") << "a.jpg" << jpeg << n.size();
        QTest::newRow("grey jpeg") << "a.jpg" << encoded(noise(QSize(301, 199), true), "jpeg", 85) << QSize(301, 199);
        QTest::newRow("progressive jpeg") << "a.jpg" << progressiveJpegOf(n) << n.size();
        const QByteArray small = encoded(noise(QSize(97, 61)), "jpeg", 85);
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("jpeg, orientation %d", o)
                << "a.jpg" << withOrientation(small, o) << (o >= 5 ? QSize(61, 97) : QSize(97, 61));
        QByteArray extra = jpeg; // libjpeg warns about the bytes and reads on
        extra.insert(extra.indexOf("\xFF\xDA"), "\x01\x02\x03", 3);
        QTest::newRow("jpeg with extra bytes before a marker") << "a.jpg" << extra << n.size();
        QTest::newRow("bmp, 24 bits, odd width")
            << "a.bmp" << bmpOf(noise(QSize(101, 37)), 24, false) << QSize(101, 37);
        QTest::newRow("bmp, 24 bits, top-down") << "a.bmp" << bmpOf(noise(QSize(64, 9)), 24, true) << QSize(64, 9);
        QTest::newRow("bmp, 32 bits") << "a.bmp" << bmpOf(noise(QSize(33, 20)), 32, false) << QSize(33, 20);
        QTest::newRow("bmp, 8 bits (Qt's reader)")
            << "a.bmp" << encoded(noise(QSize(50, 40)).convertToFormat(QImage::Format_Indexed8), "bmp")
            << QSize(50, 40);
    }
    void sameAsQtReader()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const QImage expected = qtDecoded(bytes, name.endsWith(u".bmp") ? "bmp" : "jpeg");
        QCOMPARE(expected.size(), size);
        const QImage got = loadPicture(write(name, bytes));
        verifyPicture(got, size);
        QVERIFY(got == expected);
    }

    // A 48-megapixel phone photo, cheap to make: large areas of one colour compress to little.
    void aPhoneSizedPhotoLoads()
    {
        QImage img(8000, 6000, QImage::Format_RGB32);
        img.fill(white);
        QPainter(&img).fillRect(0, 0, 4000, 3000, QColor(red));
        const QString path = write("telefon.jpg", encoded(img, "jpeg", 50));
        img = QImage();
        const QImage loaded = loadPicture(path);
        verifyPicture(loaded, QSize(8000, 6000));
        QVERIFY(near(loaded.pixel(100, 100), red, 24));
        QVERIFY(near(loaded.pixel(3990, 2990), red, 24));
        QVERIFY(near(loaded.pixel(4010, 3010), white, 24));
        QVERIFY(near(loaded.pixel(7999, 5999), white, 24));
    }

    // A metafile's edges are drawn without anti-aliasing: with the drawing shrunk to thirds of a
    // pixel, every pixel is still one of its three colours.
    void metafileEdgesAreCrisp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("emf") << "ostre.emf" << emf(1, 3);
        QTest::newRow("wmf") << "ostre.wmf" << wmf(96 * 3);
    }
    void metafileEdgesAreCrisp()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        SKIP_UNLESS_DRAWN(name);
        const QImage img = loadPicture(write(name, bytes));
        int coloured = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                QVERIFY2(p == red || p == blue || p == white,
                         qPrintable(QStringLiteral("pixel (%1, %2) is %3").arg(x).arg(y).arg(p, 8, 16)));
                coloured += p != white;
            }
        QVERIFY(coloured > 100);
    }

    // Files that make libwmf loop for ever end in the helper's time limit, with a clear error, and
    // the next picture loads as before.
    void hostileMetafileEndsInAClearError()
    {
        SKIP_UNLESS_DRAWN("slucka.wmf");
        Le brush; // DIBCREATEPATTERNBRUSH with a bitmap header that claims to be 4 bytes long
        brush.u32(3 + 2 + 20).u16(0x0142).u16(0).u16(0).u32(4).bytes(QByteArray(36, '\0'));
        brush.u32(4).u16(0x012D).u16(0); // SELECTOBJECT 0
        const QString error = failureOf([&] { return loadPictureWithin(write("slucka.wmf", wmfWith(brush.b)), 2); });
        QVERIFY2(error.startsWith(u"Obrázok „slucka.wmf“ sa nedá načítať: kreslenie metasúboru trvalo priveľa času"),
                 qPrintable(error));
        verifyRectangles(loadPicture(write("obdlzniky.wmf", wmf())), QSize(100, 50), 1.0);
    }

    // A helper that dies (here killed with the signal of a bad memory read while it loops) is an
    // error of the load, not of the program.
    void crashingMetafileDecoderIsAClearError()
    {
        SKIP_UNLESS_DRAWN("pad.wmf");
        Le brush;
        brush.u32(3 + 2 + 20).u16(0x0142).u16(0).u16(0).u32(4).bytes(QByteArray(36, '\0'));
        brush.u32(4).u16(0x012D).u16(0);
        const QString path = write("pad.wmf", wmfWith(brush.b));
        std::atomic<bool> killed{false};
        std::thread killer([&] {
            // The helper is this process's child named orbisko-decoder.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (!killed && std::chrono::steady_clock::now() < deadline) {
                for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
                    if (!stat.open(QIODevice::ReadOnly))
                        continue;
                    const QByteArray text = stat.readAll();
                    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
                    if (text.contains("(orbisko-decoder)") && fields.size() > 1 &&
                        fields[1].toLongLong() == QCoreApplication::applicationPid()) {
                        ::kill(pid_t(entry.toInt()), SIGSEGV);
                        killed = true;
                    }
                }
                QThread::msleep(20);
            }
        });
        const QString error = failureOf([&] { return loadPictureWithin(path, 30); });
        killed = true;
        killer.join();
        QVERIFY2(error.startsWith(u"Obrázok „pad.wmf“ sa nedá načítať: kreslenie metasúboru zlyhalo (signál 11)"),
                 qPrintable(error));
    }

    // Real files kept with the tests load to the very pixels they loaded to when they were added.
    void repositoryPicturesKeepTheirPixels_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(ORBISKO_SOURCE_DIR "/tests/data/pictures"));
        for (const QString& name :
             dir.entryList({"*.jpg", "*.bmp", "*.ico", "*.png", "*.gif", "*.emf", "*.wmf"}, QDir::Files))
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
    void repositoryPicturesKeepTheirPixels()
    {
        QFETCH(QString, path);
        SKIP_UNLESS_DRAWN(path);
        const QImage img = loadPicture(path);
        const QFileInfo info(path);
        const QString expectedPath = info.dir().filePath(QStringLiteral("expected/%1.png").arg(info.fileName()));
        if (qEnvironmentVariableIsSet("ORBISKO_WRITE_EXPECTED"))
            QVERIFY(info.dir().mkpath(QStringLiteral("expected")) && img.save(expectedPath, "PNG"));
        const QImage expected = QImage(expectedPath).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!expected.isNull(), qPrintable(expectedPath));
        verifyPicture(img, expected.size());
        QVERIFY(img == expected);
    }

    // Transparent parts come out white, half-transparent ones blended with white.
    void transparencyOnWhite_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 16; ++x)
                img.setPixel(x, y, y < 16 ? 0xFF0000FF : 0x800000FF); // opaque blue, half blue
        QTest::newRow("ico with mask") << "maska.ico" << encoded(img, "ico");
        QTest::newRow("ico with png") << "png.ico" << icoOf({img});
    }
    void transparencyOnWhite()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QImage img = loadPicture(write(name, bytes));
        verifyPicture(img, QSize(32, 32));
        QCOMPARE(img.pixel(4, 4), blue);
        QCOMPARE(img.pixel(24, 4), white);
        QCOMPARE(img.pixel(24, 24), white);
        if (name == u"png.ico") // the mask of a classic icon entry is all or nothing
            QVERIFY(near(img.pixel(4, 24), qRgb(127, 127, 255), 2));
    }

    void iconLoadsItsLargestImage_data()
    {
        QTest::addColumn<QList<QImage>>("images");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("colour");
        auto solid = [](int w, int h, QRgb c) {
            QImage img(w, h, QImage::Format_ARGB32);
            img.fill(c);
            return img;
        };
        QTest::newRow("largest in the middle")
            << QList<QImage>{solid(16, 16, red), solid(48, 48, blue), solid(32, 32, green)} << QSize(48, 48) << blue;
        QTest::newRow("largest last") << QList<QImage>{solid(16, 16, red), solid(24, 24, green), solid(64, 64, blue)}
                                      << QSize(64, 64) << blue;
        QTest::newRow("largest by area, not by width")
            << QList<QImage>{solid(40, 10, green), solid(20, 24, red)} << QSize(20, 24) << red;
        QTest::newRow("256, written as 0")
            << QList<QImage>{solid(32, 32, red), solid(256, 256, green)} << QSize(256, 256) << green;
    }
    void iconLoadsItsLargestImage()
    {
        QFETCH(QList<QImage>, images);
        QFETCH(QSize, size);
        QFETCH(QRgb, colour);
        const QImage img = loadPicture(write("viac.ico", icoOf(images)));
        verifyPicture(img, size);
        QCOMPARE(img.pixel(size.width() / 2, size.height() / 2), colour);
    }

    // Qt writes the rotation as the EXIF orientation tag; the loader turns the picture upright.
    void jpegExifOrientationApplied()
    {
        QImage img(40, 20, QImage::Format_RGB32);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                img.setPixel(x, y, x < 20 ? red : blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(100);
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(img));
        const QImage loaded = loadPicture(write("otocena.jpg", bytes));
        verifyPicture(loaded, QSize(20, 40));
        QVERIFY(near(loaded.pixel(10, 5), red, 24)); // the left half turned clockwise is on top
        QVERIFY(near(loaded.pixel(10, 35), blue, 24));
    }

    void loadJpegIgnoresTheName()
    {
        const QImage img = loadJpeg(write("ukazka.dat", jpegOf(quadrants(40, 30))));
        verifyPicture(img, QSize(40, 30));
        QVERIFY(near(img.pixel(5, 5), red, 24));
        const QString error = failureOf([&] { return loadJpeg(write("ukazka.jpg", encoded(quadrants(4, 4), "png"))); });
        QVERIFY2(error.contains(u"„ukazka.jpg“") && error.contains(u"nie je obrázok JPEG"), qPrintable(error));
    }

    void theCommittedSampleIsAJpeg()
    {
        const QImage img = loadJpeg(QStringLiteral(ORBISKO_SOURCE_DIR "/resources/ukazka.jpg"));
        QCOMPARE(img.format(), QImage::Format_RGB32);
        QVERIFY(img.width() >= 100 && img.height() >= 100);
    }

    // The frame, converted to the reference device's units, fills the picture.
    void enhancedMetafile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("scale");
        QTest::newRow("frame of 100 x 50 pixels") << emf() << QSize(100, 50) << 1.0;
        QTest::newRow("frame twice as large") << emf(2) << QSize(200, 100) << 1.0;
        QTest::newRow("reference device twice as fine") << emf(1, 2) << QSize(100, 50) << 0.5;
    }
    void enhancedMetafile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(double, scale);
        SKIP_UNLESS_DRAWN("obdlzniky.emf");
        verifyRectangles(loadPicture(write("obdlzniky.emf", bytes)), size, scale);
    }

    void windowsMetafile_data()
    {
        QTest::addColumn<int>("inch");
        QTest::newRow("96 units an inch") << 96;
        QTest::newRow("48 units an inch") << 48;
    }
    void windowsMetafile()
    {
        QFETCH(int, inch);
        SKIP_UNLESS_DRAWN("obdlzniky.wmf");
        const int scale = 96 / inch; // the window is the frame, so the drawing grows with it
        verifyRectangles(loadPicture(write("obdlzniky.wmf", wmf(inch))), QSize(100, 50) * scale, scale);
    }

    // Without the placeable header the picture is what the records draw, one unit a pixel.
    void windowsMetafileWithoutPlaceableHeader()
    {
        SKIP_UNLESS_DRAWN("holy.wmf");
        const QImage img = loadPicture(write("holy.wmf", wmf(96, false)));
        QCOMPARE(img.format(), QImage::Format_RGB32);
        QVERIFY2(qAbs(img.width() - 86) <= 2 && qAbs(img.height() - 41) <= 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(img.width()).arg(img.height())));
        QVERIFY(near(img.pixel(img.width() / 4, img.height() / 2), red, 8));
        QVERIFY(near(img.pixel(img.width() * 7 / 8, img.height() / 2), blue, 8));
    }

    // A metafile that draws nothing is a white picture of its frame's size.
    void blankMetafile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("emf") << "biely.emf" << emf(1, 1, 2645, 1322, false);
        QTest::newRow("wmf") << "biely.wmf" << wmf(96, true, 100, 50, false);
    }
    void blankMetafile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        SKIP_UNLESS_DRAWN(name);
        QImage expected(100, 50, QImage::Format_RGB32);
        expected.fill(white);
        QCOMPARE(loadPicture(write(name, bytes)), expected);
    }

    void badFilesThrowPictureError_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cause");
        const QByteArray png = encoded(quadrants(8, 8), "png");
        const QByteArray jpeg = jpegOf(quadrants(64, 48));
        const QByteArray bmp = encoded(quadrants(64, 48), "bmp");
        QByteArray badTable = jpeg; // a Huffman table with an impossible class and index
        badTable[badTable.indexOf("\xFF\xC4") + 4] = char(0x77);
        QByteArray badRecord = emf(); // the second record claims to run past the end
        badRecord[108 + 4] = char(0x70);
        badRecord[108 + 5] = char(0x10);
        QByteArray badWmfRecord = wmf(); // a record shorter than its own head
        badWmfRecord[22 + 18] = char(1);

        const QString notJpeg = QStringLiteral("nie je obrázok JPEG"),
                      damaged = QStringLiteral("poškodené alebo neúplné"), tooLarge = QStringLiteral("príliš veľký"),
                      empty = QStringLiteral("prázdny");
        QTest::newRow("unknown extension")
            << "obrazok.tif" << png << QStringLiteral("prípona „.tif“ nie je podporovaná");
        QTest::newRow("no extension") << "obrazok" << jpeg << QStringLiteral("nemá príponu");
        QTest::newRow("png named jpg") << "obrazok.jpg" << png << notJpeg;
        QTest::newRow("png named bmp") << "obrazok.bmp" << png << QStringLiteral("nie je bitmapa BMP");
        QTest::newRow("png named ico") << "obrazok.ico" << png << QStringLiteral("nie je ikona ICO");
        QTest::newRow("jpeg named emf") << "obrazok.emf" << jpeg << QStringLiteral("nie je rozšírený metasúbor EMF");
        QTest::newRow("jpeg named wmf") << "obrazok.wmf" << jpeg << QStringLiteral("nie je metasúbor WMF");
        QTest::newRow("empty file") << "prazdny.jpg" << QByteArray() << QStringLiteral("súbor je prázdny");
        QTest::newRow("truncated jpeg") << "kusok.jpg" << jpeg.left(jpeg.size() * 2 / 3) << damaged;
        QTest::newRow("jpeg cut in its header") << "kusok.jpg" << jpeg.left(100) << damaged;
        QTest::newRow("damaged jpeg table") << "zla.jpg" << badTable << damaged;
        QTest::newRow("truncated bmp") << "kusok.bmp" << bmp.left(bmp.size() - 200) << damaged;
        QTest::newRow("bmp cut in its header") << "kusok.bmp" << bmp.left(20) << damaged;
        QTest::newRow("truncated emf") << "kusok.emf" << emf().left(150) << damaged;
        QTest::newRow("emf record past the end") << "zly.emf" << badRecord << damaged;
        QTest::newRow("truncated wmf") << "kusok.wmf" << wmf().left(70) << damaged;
        QTest::newRow("wmf record too short") << "zly.wmf" << badWmfRecord << damaged;
        QTest::newRow("truncated ico") << "kusok.ico" << icoOf({quadrants(16, 16)}).left(30) << damaged;
        QTest::newRow("jpeg claiming 60000 x 60000") << "obor.jpg" << withJpegSize(jpeg, 60000, 60000) << tooLarge;
        QTest::newRow("bmp claiming 60000 x 60000") << "obor.bmp" << withBmpSize(bmp, 60000, -60000) << tooLarge;
        // 32768 x 16384 pixels are exactly 2 GiB: allowed, so this one fails only for its missing rows.
        QTest::newRow("bmp claiming the limit") << "hranica.bmp" << withBmpSize(bmp, 32768, 16384) << damaged;
        QTest::newRow("bmp claiming a row more") << "hranica.bmp" << withBmpSize(bmp, 32768, 16385) << tooLarge;
        QTest::newRow("emf with a huge frame") << "obor.emf" << emf(1, 1, 2000000000, 2000000000) << tooLarge;
        QTest::newRow("wmf with a huge frame") << "obor.wmf" << wmf(1, true, 30000, 30000) << tooLarge;
        QTest::newRow("emf with an empty frame") << "nic.emf" << emf(1, 1, 0, 0) << empty;
        QTest::newRow("wmf with an empty frame") << "nic.wmf" << wmf(96, true, 0, 0) << empty;
        QTest::newRow("bmp of 0 x 0") << "nic.bmp" << withBmpSize(bmp, 0, 0) << empty;
        QTest::newRow("icon without images") << "nic.ico" << Le().u16(0).u16(1).u16(0).b << empty;

        // JPEG data that libjpeg reports as missing or damaged fails like a truncated file; a
        // file that asks for endless work is stopped.
        const QByteArray photo = encoded(noise(QSize(200, 150)), "jpeg", 90);
        const QByteArray progressive = progressiveJpegOf(noise(QSize(200, 150)));
        QTest::newRow("jpeg cut in half, closed with an end marker") << "kusok.jpg" << cutAndClosed(photo) << damaged;
        QTest::newRow("progressive jpeg cut, closed with an end marker")
            << "kusok.jpg" << cutAndClosed(progressive) << damaged;
        QTest::newRow("jpeg with a bad Huffman code") << "zla.jpg" << withBadHuffmanCode(photo) << damaged;
        QTest::newRow("jpeg repeating a scan 1000 times") << "skeny.jpg" << withRepeatedScan(progressive, 1000)
                                                          << QStringLiteral("priveľa skenov (najviac sa dá 100)");
        QTest::newRow("truncated icon of several images")
            << "kusok.ico" << icoOf({noise(QSize(16, 16)), noise(QSize(32, 32)), noise(QSize(48, 48))}).left(2000)
            << damaged;
        QTest::newRow("truncated png") << "kusok.png" << png.left(png.size() - 20) << damaged;
        const QByteArray gif = gifOf({quadrants(40, 30)});
        QTest::newRow("truncated gif") << "kusok.gif" << gif.left(gif.size() / 2) << damaged;
        QTest::newRow("jpeg named png") << "obrazok.png" << jpeg << QStringLiteral("nie je obrázok PNG");
        QTest::newRow("png named gif") << "obrazok.gif" << png << QStringLiteral("nie je obrázok GIF");
        QByteArray hugeGif = gif;
        hugeGif.replace(6, 4, Le().u16(60000).u16(60000).b);
        QTest::newRow("gif claiming 60000 x 60000") << "obor.gif" << hugeGif << tooLarge;
    }
    void badFilesThrowPictureError()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        SKIP_UNLESS_DRAWN(name);
        const QString path = write(name, bytes);
        const QString error = failureOf([&] { return loadPicture(path); });
        QVERIFY2(error.startsWith(QStringLiteral("Obrázok „%1“ sa nedá načítať: ").arg(name)), qPrintable(error));
        QVERIFY2(error.contains(cause), qPrintable(error));
        QVERIFY2(!error.contains(dir.path()), qPrintable(error));
    }

    // A build made without a metafile's libraries refuses such a file whole, saying so, whatever
    // it holds.
    void metafileWithoutItsDecoder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cause");
        QTest::newRow("emf") << "obdlzniky.emf" << emf()
                             << QStringLiteral("tento build Orbiska nevie čítať metasúbory EMF");
        QTest::newRow("wmf") << "obdlzniky.wmf" << wmf()
                             << QStringLiteral("tento build Orbiska nevie čítať metasúbory WMF");
        QTest::newRow("empty wmf") << "prazdny.wmf" << QByteArray()
                                   << QStringLiteral("tento build Orbiska nevie čítať metasúbory WMF");
    }
    void metafileWithoutItsDecoder()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        if (metafileDecoderBuilt(name))
            QSKIP("this build draws these metafiles");
        const QString error = failureOf([&] { return loadPicture(write(name, bytes)); });
        QCOMPARE(error, QStringLiteral("Obrázok „%1“ sa nedá načítať: %2.").arg(name, cause));
    }

    void missingOrUnreadable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << dir.filePath("nie/je/tu.jpg") << QStringLiteral("súbor neexistuje");
        QTest::newRow("missing, unknown extension") << dir.filePath("tu.gif") << QStringLiteral("súbor neexistuje");
        QVERIFY(QDir(dir.path()).mkpath("priecinok.bmp"));
        QTest::newRow("a folder") << dir.filePath("priecinok.bmp") << QStringLiteral("priečinok");
    }
    void missingOrUnreadable()
    {
        QFETCH(QString, path);
        QFETCH(QString, cause);
        for (auto load : {loadPicture, loadJpeg}) {
            const QString error = failureOf([&] { return load(path); });
            QVERIFY2(error.startsWith(QStringLiteral("Obrázok „%1“").arg(QFileInfo(path).fileName())),
                     qPrintable(error));
            QVERIFY2(error.contains(cause), qPrintable(error));
        }
    }

    // Every real-world sample either loads as a white-backed picture or fails with PictureError;
    // a few have known outcomes.
    void sharedSamples()
    {
        const QString samples = sampleDir();
        if (samples.isEmpty())
            QSKIP("the shared samples folder is not there");
        SKIP_UNLESS_DRAWN("samples.emf");
        SKIP_UNLESS_DRAWN("samples.wmf");
        int loaded = 0;
        QDirIterator it(samples, {"*.jpg", "*.jpeg", "*.bmp", "*.ico", "*.emf", "*.wmf"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            try {
                const QImage img = loadPicture(path);
                QCOMPARE(img.format(), QImage::Format_RGB32);
                QVERIFY(!img.isNull());
                ++loaded;
            } catch (const PictureError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(QFileInfo(path).fileName()), e.what());
            }
        }
        QVERIFY2(loaded >= 15, qPrintable(QString::number(loaded)));

        const auto at = [&](const char* name) { return samples + '/' + QLatin1String(name); };
        for (const char* name : {"crafted/synth_rect.emf", "crafted/synth_rect.wmf"})
            verifyRectangles(loadPicture(at(name)), QSize(100, 50), 1.0);
        verifyPicture(loadPicture(at("crafted/exif_orient6.jpg")), QSize(60, 120));
        verifyPicture(loadPicture(at("ico/pillow.ico")), QSize(256, 256));
        verifyPicture(loadPicture(at("emf/pillow_drawing.emf")), QSize(110, 110));
        const struct {
            const char* name;
            const char* cause;
        } failures[] = {{"crafted/huge_header.jpg", "príliš veľký"},
                        {"crafted/huge_header.bmp", "príliš veľký"},
                        {"crafted/header16k.jpg", "poškodené alebo neúplné"},
                        {"crafted/png_renamed.jpg", "nie je obrázok JPEG"},
                        {"ico/not-really-ico_png.ico", "nie je ikona ICO"}};
        for (const auto& f : failures) {
            const QString error = failureOf([&] { return loadPicture(at(f.name)); });
            QVERIFY2(error.contains(QString::fromUtf8(f.cause)), qPrintable(error));
        }
    }
};

QTEST_MAIN(PictureLoaderTest)
#include "test_pictureloader.moc"
