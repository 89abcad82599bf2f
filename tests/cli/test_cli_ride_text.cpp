// orbisko-cli ride and text, run as a user runs them. The outputs are held to what core and the
// text binding give for the same inputs, and to the plain facts of the ride: an exposure of one
// revolution shows what `draw` draws, a GIF holds one revolution at 50 frames per second.
#include "memoryimage.h"
#include "qimageview.h"
#include "ride.h"
#include "ringwalk.h"
#include "textraster.h"

#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace orbisko;

namespace {

struct Run {
    int code = -1;
    QString err;
};

Bitmap bitmapOf(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    Bitmap b(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            b.setPixel(x, y, fromArgb(image.pixel(x, y)));
    return b;
}

// Positions 1..100 lit on the odd rings, the rest dark: a picture with a direction.
QByteArray pattern()
{
    BitGrid g;
    g.fill(1);
    for (int m = 1; m <= 100; ++m)
        for (int r = 1; r <= 32; r += 2)
            g[std::size_t(cellIndex(r, m))] = 0;
    MemoryImage bytes{};
    prekonvertujNaBajty(g, bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

} // namespace

class TestCliRideText : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

    Run cli(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral(ORBISKO_CLI), args);
        Run r;
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.code = p.exitCode();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QByteArray readFile(const QString& name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QFile f(path(QStringLiteral("p.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pattern());
    }

    void rideOfOneRevolutionIsTheDrawing()
    {
        // Green on black, 300 positions; a camera open for one revolution sees what `draw` draws.
        const QStringList colours = {"--led", "#00FF00", "--background", "0", "--points", "300"};
        QCOMPARE(cli(QStringList{"draw", "p.bin", "--preview", "draw.png"} + colours).code, 0);
        for (const char* speed : {"9", "31.5"}) {
            QCOMPARE(cli(QStringList{"ride", "p.bin", "--speed", speed, "--exposure", "revolution", "--wheel", "26",
                                     "-o", "ride.png", "--at", "123"} +
                         colours)
                         .code,
                     0);
            QVERIFY(bitmapOf(QImage(path("ride.png"))) == bitmapOf(QImage(path("draw.png"))));
        }
    }

    void stillAndAnimationAreTheModel()
    {
        BitGrid bits{};
        const QByteArray bytes = pattern();
        prekonvertujNaBity(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bits);
        RideSettings s;
        s.speedKmh = 18;
        s.wheel = *parseWheelSize("47-406");
        s.N = 496; // the built-in default
        s.exposureSeconds = 0.03;

        QCOMPARE(cli({"ride", "p.bin", "--speed", "18", "--wheel", "47-406", "--exposure", "30", "--at", "250", "-o",
                      "still.png"})
                     .code,
                 0);
        Bitmap expected;
        drawRideFrame(bits, s, 0.25, 0, 255, expected);
        QVERIFY(bitmapOf(QImage(path("still.png"))) == expected);

        // The GIF: one revolution (1.583 m at 5 m/s: 0.3165 s) at 50 frames per second, frame k at
        // k / 50 s, each shown 20 ms; it loops.
        QCOMPARE(cli({"ride", "p.bin", "--speed", "18", "--wheel", "47-406", "--exposure", "30", "-o", "r.gif"}).code,
                 0);
        QImageReader gif(path("r.gif"));
        QCOMPARE(gif.format(), QByteArray("gif"));
        const int frames = int(std::ceil(revolutionSeconds(s) * 50));
        QCOMPARE(gif.imageCount(), frames);
        QCOMPARE(gif.loopCount(), -1);
        for (int k = 0; k < frames; ++k) {
            const QImage frame = gif.read();
            QVERIFY2(!frame.isNull(), qPrintable(gif.errorString()));
            if (k == 0 || k == 7) {
                drawRideFrame(bits, s, k / 50.0, 0, 255, expected);
                QVERIFY2(bitmapOf(frame) == expected, qPrintable(QString::number(k)));
            }
        }
        // Twice as fast: half the revolution, about half the frames.
        QCOMPARE(cli({"ride", "p.bin", "--speed", "36", "--wheel", "47-406", "-o", "fast.gif"}).code, 0);
        QCOMPARE(QImageReader(path("fast.gif")).imageCount(), int(std::ceil(revolutionSeconds(s) / 2 * 50)));
    }

    void rideRefusals()
    {
        struct Case {
            QStringList args;
            int code;
            const char* says;
        } cases[] = {
            {{"ride", "p.bin", "--speed", "0", "-o", "x.gif"}, 2, "never comes round"},
            {{"ride", "p.bin", "--speed", "0.1", "-o", "x.gif"}, 2, "ride faster"},
            {{"ride", "p.bin", "--speed", "101", "-o", "x.png"}, 2, "--speed"},
            {{"ride", "p.bin", "--speed", "-3", "-o", "x.png"}, 2, "--speed"},
            {{"ride", "p.bin", "--speed", "1e2", "-o", "x.png"}, 2, "--speed"},
            {{"ride", "p.bin", "--speed", "10", "--wheel", "29er", "-o", "x.png"}, 2, "--wheel"},
            {{"ride", "p.bin", "--speed", "10", "-o", "x.jpg"}, 2, ".png"},
            {{"ride", "p.bin", "-o", "x.png"}, 2, "--speed"},
            {{"ride", "p.bin", "--speed", "0.5", "--exposure", "revolution", "-o", "x.png"}, 2, "10 s"},
            {{"ride", "missing.bin", "--speed", "10", "-o", "x.png"}, 1, "missing.bin"},
        };
        for (const Case& c : cases) {
            const Run r = cli(c.args);
            QVERIFY2(r.code == c.code, qPrintable(c.args.join(' ') + " -> " + QString::number(r.code) + ": " + r.err));
            QVERIFY2(r.err.contains(QString::fromUtf8(c.says)), qPrintable(r.err));
            QVERIFY(!QFile::exists(path("x.gif")) && !QFile::exists(path("x.png")));
        }
    }

    void textIsTheLayoutOfTheFontEngine()
    {
        if (!QFontDatabase::families().contains(QString::fromLatin1(kDefaultRimFont)))
            QSKIP("DejaVu Sans is not installed (fonts-dejavu-core)");
        // --place 30 with the tops inwards: rings 30..50 do not exist, and nothing is written.
        const Run high = cli({"text", "AHOJ SVET", "-o", "t.bin", "--rings", "10", "--place", "30", "--reading", "in",
                              "--second-line", "Orbisko", "--points", "400", "--preview", "t.png", "--marker"});
        QCOMPARE(high.code, 1);
        QVERIFY2(high.err.contains("21 rings high"), qPrintable(high.err));
        QVERIFY(!QFile::exists(path("t.bin")) && !QFile::exists(path("t.png")));
        RimTextRequest r;
        r.line1 = QStringLiteral("AHOJ SVET");
        r.line2 = QStringLiteral("Orbisko");
        r.layout.N = 400;
        r.layout.lineRings = 10;
        r.layout.place = RimPlace::Ring;
        r.layout.ring = 30;
        r.layout.reading = RimReading::TopsIn;
        QVERIFY_THROWS_EXCEPTION(RimTextError, layRimTextLines(r));

        QCOMPARE(cli({"text", "AHOJ SVET", "-o", "t.bin", "--rings", "10", "--place", "3", "--reading", "in",
                      "--second-line", "Orbisko", "--points", "400", "--preview", "t.png", "--marker"})
                     .code,
                 0);
        r.layout.ring = 3;
        const BitGrid bits = layRimTextLines(r);
        MemoryImage image{};
        prekonvertujNaBajty(bits, image);
        QCOMPARE(readFile("t.bin"), QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size())));
        Bitmap wheel;
        drawReadBack(bits, drawingSettings(400, 0, 255, true), wheel);
        QVERIFY(bitmapOf(QImage(path("t.png"))) == wheel);
    }

    void textRefusals()
    {
        struct Case {
            QStringList args;
            int code;
            const char* says;
        } cases[] = {
            {{"text", "AHOJ SVET AHOJ SVET AHOJ SVET", "--rings", "32", "--points", "128", "-o", "y.bin"},
             1,
             "does not fit in 128"},
            {{"text", "AHOJ", "--rings", "20", "--second-line", "SVET", "-o", "y.bin"}, 1, "41 rings"},
            {{"text", "AHOJ", "--font", "No Such Font Anywhere", "-o", "y.bin"}, 2, "No Such Font"},
            {{"text", "AHOJ", "--rings", "33", "-o", "y.bin"}, 2, "--rings"},
            {{"text", "AHOJ", "--place", "middle", "-o", "y.bin"}, 2, "--place"},
            {{"text", "AHOJ", "--reading", "up", "-o", "y.bin"}, 2, "--reading"},
            {{"text", "   ", "-o", "y.bin"}, 1, "empty"},
            {{"text", "AHOJ"}, 2, "-o"},
        };
        for (const Case& c : cases) {
            const Run r = cli(c.args);
            QVERIFY2(r.code == c.code, qPrintable(c.args.join(' ') + " -> " + QString::number(r.code) + ": " + r.err));
            QVERIFY2(r.err.contains(QString::fromUtf8(c.says)), qPrintable(r.err));
            QVERIFY(!QFile::exists(path("y.bin")));
        }
    }
};

QTEST_MAIN(TestCliRideText)
#include "test_cli_ride_text.moc"
