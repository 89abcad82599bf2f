// The streaming JPEG road: for every JPEG the tests write themselves it must give, pixel for
// pixel, what loadPicture followed by the stretch gives, and fail with loadPicture's own text.
#include "jpegstream.h"
#include "pictureloader.h"
#include "qimageview.h"
#include "stretch.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace orbisko;

namespace {

// Noise: every pixel differs from its neighbours, so a pixel taken from the wrong row or column
// shows, whatever the orientation.
QImage noise(QSize size, bool grey)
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

QByteArray jpegOf(const QImage& img, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.setOptimizedWrite(progressive);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(img))
        qFatal("can't encode the fixture: %s", qPrintable(writer.errorString()));
    return bytes;
}

QByteArray be16(int v)
{
    const char b[2] = {char(v >> 8), char(v)};
    return QByteArray(b, 2);
}
QByteArray be32(quint32 v) { return be16(int(v >> 16)) + be16(int(v & 0xFFFF)); }

// The JPEG with an APP1 Exif segment carrying only the orientation (1..8), big-endian TIFF,
// placed after Qt's JFIF segment.
QByteArray withOrientation(const QByteArray& jpeg, int orientation)
{
    const QByteArray tiff = QByteArray("MM\0\x2A", 4) + be32(8)      // header, first IFD at 8
                            + be16(1)                                // one entry
                            + be16(0x0112) + be16(3) + be32(1)       // Orientation, SHORT, 1 value
                            + be16(orientation) + be16(0) + be32(0); // value, padding, no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray segment = QByteArray("\xFF\xE1", 2) + be16(int(payload.size()) + 2) + payload;
    qsizetype at = 2;
    if (uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0)
        at = 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
    return jpeg.left(at) + segment + jpeg.mid(at);
}

// Where the entropy-coded data of the (first) scan starts.
qsizetype scanData(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    return sos + 2 + (uchar(jpeg[sos + 2]) << 8 | uchar(jpeg[sos + 3]));
}

// Scan bytes changed in the middle of the data, never into a marker: libjpeg warns and decodes
// garbage, and both roads must decode the same garbage.
QByteArray withCorruptScan(QByteArray jpeg)
{
    const qsizetype from = scanData(jpeg) + (jpeg.size() - scanData(jpeg)) / 2;
    for (qsizetype i = from; i < from + 64; ++i)
        if (uchar(jpeg[i]) != 0xFF && uchar(jpeg[i - 1]) != 0xFF && uchar(jpeg[i] ^ 0x5A) != 0xFF)
            jpeg[i] = char(jpeg[i] ^ 0x5A);
    return jpeg;
}

// A table segment that is too short for its content, in the middle of the scan data: the
// end-of-image marker is still there, but libjpeg gives up on the segment.
QByteArray withBadSegmentInScan(const QByteArray& jpeg)
{
    qsizetype at = scanData(jpeg) + (jpeg.size() - scanData(jpeg)) / 2;
    while (uchar(jpeg[at - 1]) == 0xFF)
        ++at;
    return jpeg.left(at) + QByteArray("\xFF\xC4\x00\x04\x00\x00", 6) + jpeg.mid(at);
}

// The frame header (SOF) rewritten: another precision, or another size.
QByteArray withFrame(QByteArray jpeg, int precision, int w, int h)
{
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    jpeg[sof + 4] = char(precision);
    jpeg.replace(sof + 5, 4, be16(h) + be16(w));
    return jpeg;
}

QByteArray pngOf(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// What a road made of a file: the stretched picture, or the error text.
struct Outcome {
    std::optional<Bitmap> picture;
    QString error;
};

Outcome throughLoadPicture(const QString& path, QSize target)
{
    try {
        return {stretchedCopy(constViewOf(loadPicture(path)), target.width(), target.height()), {}};
    } catch (const PictureError& e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

Outcome streamed(const QString& path, QSize target)
{
    try {
        std::optional<Bitmap> b = loadStretchedJpeg(path, target.width(), target.height());
        const QString note = b ? QString() : QStringLiteral("<not taken>");
        return {std::move(b), note};
    } catch (const PictureError& e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

QString firstDifference(const Bitmap& got, const Bitmap& expected)
{
    if (got.width() != expected.width() || got.height() != expected.height())
        return QStringLiteral("size %1 x %2, expected %3 x %4")
            .arg(got.width())
            .arg(got.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(got.pixel(x, y), 6, 16, QChar('0'))
                    .arg(expected.pixel(x, y), 6, 16, QChar('0'));
    return {};
}

// Whether this build has the road; one made without libjpeg leaves every JPEG to loadPicture.
#ifdef ORBISKO_HAVE_JPEGSTREAM
constexpr bool streaming = true;
#else
constexpr bool streaming = false;
#endif

} // namespace

class JpegStreamTest : public QObject {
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

    // A JPEG written by ImageMagick from a lossless copy of img with convert's arguments, or an
    // empty string when convert is not installed.
    QString magick(const QString& name, const QImage& img, const QStringList& args)
    {
        const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
        if (convert.isEmpty())
            return {};
        const QString source = write(name + ".png", pngOf(img));
        const QString path = dir.filePath(name);
        QProcess p;
        p.start(convert, QStringList{source} + args + QStringList{path});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            qFatal("convert failed: %s", p.readAllStandardError().constData());
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Both roads give the same pixels. A picture is written by Qt (baseline 2x2-subsampled
    // colour, grey, progressive), by ImageMagick with other chroma subsamplings, damaged in its
    // scan data, or given an EXIF orientation; the target is the sampling canvas or another size.
    void sameAsLoadPicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("orientation"); // 0: no Exif segment
        QTest::addColumn<QSize>("target");

        const QSize canvas(266, 266);
        QTest::newRow("larger both ways") << QSize(800, 600) << "qt" << 0 << canvas;
        QTest::newRow("smaller both ways") << QSize(100, 70) << "qt" << 0 << canvas;
        QTest::newRow("wider only, odd") << QSize(531, 97) << "qt" << 0 << canvas;
        QTest::newRow("taller only, odd") << QSize(61, 403) << "qt" << 0 << canvas;
        QTest::newRow("one more than the canvas") << QSize(267, 265) << "qt" << 0 << canvas;
        QTest::newRow("the canvas's size") << QSize(266, 266) << "qt" << 0 << canvas;
        QTest::newRow("one pixel") << QSize(1, 1) << "qt" << 0 << canvas;
        QTest::newRow("one row") << QSize(1001, 1) << "qt" << 0 << canvas;
        QTest::newRow("grey") << QSize(301, 199) << "grey" << 0 << canvas;
        QTest::newRow("progressive") << QSize(640, 479) << "progressive" << 0 << canvas;
        QTest::newRow("grey progressive") << QSize(333, 517) << "grey progressive" << 0 << canvas;
        QTest::newRow("4:2:2") << QSize(541, 389) << "magick 2x1" << 0 << canvas;
        QTest::newRow("4:4:0") << QSize(389, 541) << "magick 1x2" << 0 << canvas;
        QTest::newRow("4:4:4") << QSize(300, 301) << "magick 1x1" << 0 << canvas;
        QTest::newRow("corrupt scan data") << QSize(400, 300) << "corrupt" << 0 << canvas;
        QTest::newRow("other target, upscaled") << QSize(97, 13) << "qt" << 0 << QSize(500, 40);
        for (int o = 1; o <= 8; ++o) {
            QTest::addRow("orientation %d", o) << QSize(397, 251) << "qt" << o << canvas;
            QTest::addRow("orientation %d, grey, other target", o) << QSize(97, 313) << "grey" << o << QSize(150, 300);
        }
        QTest::newRow("orientation 6, progressive, 4:2:2")
            << QSize(541, 389) << "magick 2x1 progressive" << 6 << canvas;
    }
    void sameAsLoadPicture()
    {
        QFETCH(QSize, size);
        QFETCH(QString, kind);
        QFETCH(int, orientation);
        QFETCH(QSize, target);
        if (!streaming)
            QSKIP("built without libjpeg");

        const QImage img = noise(size, kind.contains(u"grey"));
        const bool progressive = kind.contains(u"progressive");
        QString path;
        if (kind.startsWith(u"magick")) {
            QStringList args{"-quality", "92", "-sampling-factor", kind.split(u' ')[1]};
            if (progressive)
                args << "-interlace"
                     << "JPEG";
            path = magick(QStringLiteral("magick.jpg"), img, args);
            if (path.isEmpty())
                QSKIP("ImageMagick's convert is not installed");
            if (orientation) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadOnly));
                path = write(QStringLiteral("oriented.jpg"), withOrientation(f.readAll(), orientation));
            }
        } else {
            QByteArray jpeg = jpegOf(img, progressive);
            if (kind == u"corrupt")
                jpeg = withCorruptScan(jpeg);
            if (orientation)
                jpeg = withOrientation(jpeg, orientation);
            path = write(QStringLiteral("picture.jpeg"), jpeg);
        }

        const Outcome expected = throughLoadPicture(path, target);
        QVERIFY2(expected.picture, qPrintable(expected.error));
        if (orientation >= 5) // the fixture really turns the picture
            QCOMPARE(loadPicture(path).size(), size.transposed());
        const Outcome got = streamed(path, target);
        QVERIFY2(got.picture, qPrintable(got.error));
        QVERIFY2(*got.picture == *expected.picture, qPrintable(firstDifference(*got.picture, *expected.picture)));
    }

    // Files that can't be loaded fail with loadPicture's text, word for word.
    void failsLikeLoadPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: nothing is written
        QTest::addColumn<QString>("cause");

        const QByteArray good = jpegOf(noise(QSize(300, 200), false), false);
        QTest::newRow("missing") << "missing.jpg" << QByteArray() << "súbor neexistuje";
        QTest::newRow("empty") << "empty.jpg" << QByteArray("", 0) << "súbor je prázdny";
        QTest::newRow("PNG named .jpg") << "png.jpg" << pngOf(noise(QSize(20, 20), false))
                                        << "obsah súboru nie je obrázok JPEG";
        QTest::newRow("truncated") << "half.jpg" << good.left(good.size() / 2) << "poškodené alebo neúplné";
        QTest::newRow("12-bit frame header")
            << "twelve.jpg" << withFrame(good, 12, 300, 200) << "poškodené alebo neúplné";
        QTest::newRow("bad segment inside the scan")
            << "segment.JPG" << withBadSegmentInScan(good) << "poškodené alebo neúplné";
        QTest::newRow("enormous size in the header")
            << "huge.jpg" << withFrame(good, 8, 65000, 65000) << "príliš veľký";
    }
    void failsLikeLoadPicture()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        if (!streaming)
            QSKIP("built without libjpeg");
        const QString path = bytes.isNull() ? dir.filePath(name) : write(name, bytes);
        const QSize canvas(266, 266);
        const Outcome expected = throughLoadPicture(path, canvas);
        QVERIFY2(expected.error.contains(cause), qPrintable(expected.error));
        const Outcome got = streamed(path, canvas);
        QCOMPARE(got.error, expected.error);
    }

    void folderNamedJpgFails()
    {
        if (!streaming)
            QSKIP("built without libjpeg");
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.jpg")));
        const QString path = dir.filePath(QStringLiteral("folder.jpg"));
        const Outcome expected = throughLoadPicture(path, QSize(266, 266));
        QVERIFY2(expected.error.contains(u"priečinok"), qPrintable(expected.error));
        QCOMPARE(streamed(path, QSize(266, 266)).error, expected.error);
    }

    // Files for the other road are left alone: other extensions, and colours this road does not
    // convert (CMYK).
    void otherFilesAreNotTaken()
    {
        const QImage img = noise(QSize(40, 30), false);
        const QString bmp = dir.filePath(QStringLiteral("picture.bmp"));
        QVERIFY(img.save(bmp, "BMP"));
        QVERIFY(!loadStretchedJpeg(bmp, 266, 266));
        // A JPEG named otherwise is not this road's either; loadPicture refuses the name.
        QVERIFY(!loadStretchedJpeg(write(QStringLiteral("picture.jfif"), jpegOf(img, false)), 266, 266));

        const QString cmyk = magick(QStringLiteral("cmyk.jpg"), img, {"-colorspace", "CMYK"});
        if (cmyk.isEmpty())
            QSKIP("ImageMagick's convert is not installed");
        QVERIFY(!loadStretchedJpeg(cmyk, 266, 266));
    }

    // Bitmaps read row by row take the road too (loadStretched), with the same pixels and errors;
    // the kinds left to Qt's reader do not.
    void bitmapsTakeTheRoadToo_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("target");
        QTest::newRow("wider only, odd") << QSize(531, 97) << QSize(266, 266);
        QTest::newRow("taller only") << QSize(61, 403) << QSize(266, 266);
        QTest::newRow("tiny, upscaled") << QSize(3, 2) << QSize(266, 266);
        QTest::newRow("other target") << QSize(800, 600) << QSize(150, 300);
    }
    void bitmapsTakeTheRoadToo()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, target);
        if (!streaming)
            QSKIP("built without libjpeg");
        const QString path = dir.filePath(QStringLiteral("picture.bmp"));
        QVERIFY(noise(size, false).save(path, "BMP")); // 24 bits a pixel, bottom-up
        const Outcome expected = throughLoadPicture(path, target);
        QVERIFY2(expected.picture, qPrintable(expected.error));
        const std::optional<Bitmap> got = loadStretched(path, target.width(), target.height());
        QVERIFY(got);
        QVERIFY2(*got == *expected.picture, qPrintable(firstDifference(*got, *expected.picture)));
    }

    void bitmapsOfOtherKindsOrDamagedAreNotStreamed()
    {
        if (!streaming)
            QSKIP("built without libjpeg");
        const QString indexed = dir.filePath(QStringLiteral("indexed.bmp"));
        QVERIFY(noise(QSize(40, 30), false).convertToFormat(QImage::Format_Indexed8).save(indexed, "BMP"));
        QVERIFY(!loadStretched(indexed, 266, 266));
        QFile f(dir.filePath(QStringLiteral("whole.bmp")));
        QVERIFY(noise(QSize(40, 30), false).save(f.fileName(), "BMP"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString cut = write(QStringLiteral("cut.bmp"), f.readAll().chopped(100));
        const Outcome expected = throughLoadPicture(cut, QSize(266, 266));
        QVERIFY2(expected.error.contains(u"poškodené alebo neúplné"), qPrintable(expected.error));
        QString error;
        try {
            loadStretched(cut, 266, 266);
        } catch (const PictureError& e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(error, expected.error);
    }

    // Built without libjpeg, the road takes no file, not even a missing one: loadPicture decodes
    // it instead or says what is wrong with it.
    void withoutLibjpegNothingIsTaken()
    {
        if (streaming)
            QSKIP("this build has the road");
        const QString jpeg = write(QStringLiteral("picture.jpg"), jpegOf(noise(QSize(40, 30), false), false));
        QVERIFY(!loadStretchedJpeg(jpeg, 266, 266));
        QVERIFY(!loadStretchedJpeg(dir.filePath(QStringLiteral("missing.jpg")), 266, 266));
    }
};

QTEST_MAIN(JpegStreamTest)
#include "test_jpegstream.moc"
