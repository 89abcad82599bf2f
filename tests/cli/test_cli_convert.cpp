// orbisko-cli convert and draw, run as a user runs them, on pictures the test writes itself.
// Outputs are checked against plain facts (an all-white picture lights every position, an
// all-background one gives 2048 bytes 0xFF, a crop has the size of its drag) and against what
// core computes for the same input; failures must exit 1 or 2 and leave no file behind.
#include "crop.h"
#include "memoryimage.h"
#include "pictureloader.h"
#include "pipeline.h"
#include "qimageview.h"
#include "settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <sys/resource.h>
#include <optional>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

using namespace orbisko;

namespace {

struct Run {
    int code = -1;
    QString err;
};

// What core makes of a picture with the given inputs; the drag is already inside the view.
struct CoreInput {
    ConversionSettings s;
    bool negative = false;
    std::optional<std::array<int, 4>> drag;
    WheelGeometry g;
    int points = 496;
    bool marker = false;
};

ConversionSettings defaults()
{
    ConversionSettings s;
    s.farbaPozadia = 0;
    s.farbaLED = 255;
    s.prahR = s.prahG = s.prahB = 128;
    return s;
}

Bitmap bitmapOf(const QString& path)
{
    QImage image(path);
    if (image.isNull())
        return Bitmap();
    image = image.convertToFormat(QImage::Format_RGB32);
    Bitmap b(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            b.setPixel(x, y, fromArgb(image.pixel(x, y)));
    return b;
}

QString firstDifference(const Bitmap& a, const Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return QStringLiteral("size %1x%2 vs %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1,%2): %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 6, 16, QLatin1Char('0'))
                    .arg(b.pixel(x, y), 6, 16, QLatin1Char('0'));
    return {};
}

// 2048 bytes with the first `lit` positions fully lit and the rest dark.
QByteArray litPositions(int lit)
{
    return QByteArray(4 * lit, char(0)) + QByteArray(kImageBytes - 4 * lit, char(0xFF));
}

QByteArray settingsText(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// Background 0, LED green, thresholds 255, method 0, red and green negated, marker off; the
// points line as given.
QByteArray greenSettings(const QByteArray& points)
{
    return settingsText({"0", "65280", "255", "255", "255", "0", "TRUE", "true", "FALSE", "FALSE", points});
}

} // namespace

Q_DECLARE_METATYPE(CoreInput)

class TestCliConvert : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QStringList fixtures_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    void writePicture(const QString& name, const QImage& image)
    {
        QVERIFY(image.save(path(name), "BMP"));
        fixtures_ << name;
    }

    Run cli(const QStringList& args, const QString& workDir = {})
    {
        QProcess p;
        p.setWorkingDirectory(workDir.isEmpty() ? dir_.path() : path(workDir));
        p.start(QStringLiteral(ORBISKO_CLI), args);
        Run r;
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.code = p.exitCode();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A run with standard input from a file (empty: none) whose standard output is kept.
    Run cliWithStreams(const QStringList& args, const QString& input, QByteArray& out)
    {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        if (!input.isEmpty())
            p.setStandardInputFile(path(input));
        p.start(QStringLiteral(ORBISKO_CLI), args);
        Run r;
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.code = p.exitCode();
        r.err = QString::fromUtf8(p.readAllStandardError());
        out = p.readAllStandardOutput();
        return r;
    }

    QByteArray readFile(const QString& name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every file under the folder, relative to it.
    QStringList files()
    {
        QStringList out;
        QDirIterator it(dir_.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(dir_.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    void removeOutputs()
    {
        for (const QString& f : files())
            if (!fixtures_.contains(f))
                QFileInfo(path(f)).isDir() ? QDir(path(f)).removeRecursively() : QFile::remove(path(f));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFileInfo::exists(QStringLiteral(ORBISKO_CLI)), ORBISKO_CLI);
        QImage white(40, 30, QImage::Format_RGB32);
        white.fill(Qt::white);
        writePicture("white.bmp", white);
        QImage black(50, 20, QImage::Format_RGB32);
        black.fill(Qt::black);
        writePicture("black.bmp", black);
        // Gradients and a checkerboard, so every method and threshold decides something.
        QImage pattern(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < pattern.height(); ++y)
            for (int x = 0; x < pattern.width(); ++x)
                pattern.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, ((x / 25 + y / 25) % 2) ? 230 : 20));
        writePicture("pattern.bmp", pattern);
        QVERIFY(pattern.save(path("pattern.jpg"), "JPG", 90));
        fixtures_ << "pattern.jpg";
        // Wider than the 522-pixel source view.
        QImage wide(600, 100, QImage::Format_RGB32);
        wide.fill(Qt::white);
        writePicture("wide.bmp", wide);
        fixtures_.sort();
    }

    void cleanup() { removeOutputs(); }

    // An all-white picture lights every sampled LED (all rings fit the 266 x 266 canvas around
    // the middle); an all-background one lights none. The two-colour picture is one colour.
    void plainPictures_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("lit");
        QTest::addColumn<uint>("colour"); // of the whole two-colour picture, 0x00BBGGRR

        QTest::newRow("defaults") << "white.bmp" << QStringList{} << 496 << 0x0000FFu;
        QTest::newRow("128 points") << "white.bmp" << QStringList{"--points", "128"} << 128 << 0x0000FFu;
        QTest::newRow("512 points") << "white.bmp" << QStringList{"--points=512"} << 512 << 0x0000FFu;
        QTest::newRow("negative") << "white.bmp" << QStringList{"--negative"} << 0 << 0x000000u;
        QTest::newRow("all background") << "black.bmp" << QStringList{} << 0 << 0x000000u;
        QTest::newRow("threshold 255 never above")
            << "white.bmp" << QStringList{"--thresholds", "255,255,255"} << 0 << 0x000000u;
        QTest::newRow("two negated channels")
            << "white.bmp" << QStringList{"--thresholds", "255,255,255", "--negate", "RG"} << 496 << 0x0000FFu;
        QTest::newRow("method 3, three above") << "white.bmp" << QStringList{"--method", "3"} << 496 << 0x0000FFu;
        QTest::newRow("#RRGGBB colours") << "white.bmp" << QStringList{"--led", "#00FF80", "--background", "#FFFFFF"}
                                         << 496 << 0x80FF00u;
        QTest::newRow("decimal colour, high byte dropped")
            << "white.bmp" << QStringList{"--led", "-16776961"} << 496 << 0x0000FFu;
        QTest::newRow("LED equal to background") << "white.bmp" << QStringList{"--led", "0"} << 0 << 0x000000u;
    }
    void plainPictures()
    {
        QFETCH(QString, picture);
        QFETCH(QStringList, args);
        QFETCH(int, lit);
        QFETCH(uint, colour);
        const Run r = cli(QStringList{"convert", picture, "-o", "out.bin", "--two-colour", "two.png"} + args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(readFile("out.bin"), litPositions(lit));
        const QImage source(path(picture));
        const Bitmap two = bitmapOf(path("two.png"));
        const Bitmap expected(source.width(), source.height(), colour);
        QVERIFY2(two == expected, qPrintable(firstDifference(two, expected)));
    }

    // The memory image, the wheel preview and the two-colour picture are what core computes for
    // the same picture, options and (for a crop) selection on the source view.
    void sameAsCore_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<CoreInput>("in");

        CoreInput plain;
        plain.s = defaults();
        QTest::newRow("defaults") << QStringList{} << plain;

        CoreInput all;
        all.s = defaults();
        all.s.farbaPozadia = rgb(0x10, 0x20, 0x30);
        all.s.farbaLED = rgb(0xF0, 0xE0, 0xD0);
        all.s.prahR = 100;
        all.s.prahG = 50;
        all.s.prahB = 200;
        all.s.metoda = 3;
        all.s.negB = true;
        all.negative = true;
        all.g = WheelGeometry{40, 200, 12};
        all.points = 333;
        all.marker = true;
        QTest::newRow("every option") << QStringList{"--background", "#102030",    "--led",    "#F0E0D0",
                                                     "--thresholds", "100,50,200", "--method", "3",
                                                     "--negate",     "b",          "--points", "333",
                                                     "--marker",     "--centre",   "40,200",   "--radius",
                                                     "12",           "--negative"}
                                      << all;
        QTest::newRow("every option, other spellings") << QStringList{"--background=#102030",
                                                                      "--led=#F0E0D0",
                                                                      "--thresholds=100,50,200",
                                                                      "--method=3",
                                                                      "--negate=b",
                                                                      "--points=333",
                                                                      "--marker",
                                                                      "--center=40,200",
                                                                      "--radius=12",
                                                                      "--negative"}
                                                       << all;

        CoreInput crop;
        crop.s = defaults();
        crop.s.metoda = 2;
        crop.s.prahR = crop.s.prahG = 200;
        crop.s.prahB = 100;
        crop.drag = std::array<int, 4>{250, 180, 30, 40};
        crop.g = WheelGeometry{100, 150, 50};
        crop.points = 128;
        crop.marker = true;
        crop.s.farbaLED = clYellow;
        QTest::newRow("crop") << QStringList{"--drag",      "250,180,30,40", "--method", "2",        "--thresholds",
                                             "200,200,100", "--centre",      "100,150",  "--radius", "50",
                                             "--points",    "128",           "--marker", "--led",    "65535"}
                              << crop;
    }
    void sameAsCore()
    {
        QFETCH(QStringList, args);
        QFETCH(CoreInput, in);
        const Run r = cli(QStringList{"convert", "pattern.bmp", "-o", "out.bin", "--preview", "wheel.bmp",
                                      "--two-colour", "two.png"} +
                          args);
        QVERIFY2(r.code == 0, qPrintable(r.err));

        const QImage picture = loadPicture(path("pattern.bmp"));
        std::optional<Bitmap> cropped;
        if (in.drag) {
            QImage view = picture.copy(0, 0, std::min(picture.width(), 522), std::min(picture.height(), 522));
            const auto& d = *in.drag;
            const auto g = cropGeometry(d[0], d[1], d[2], d[3]);
            QVERIFY(g);
            cropped = takeCrop(constViewOf(view), *g);
        }
        const Bitmap two = twoColourPicture(cropped ? cropped->view() : constViewOf(picture), in.s, in.negative);
        BitGrid bity{};
        MemoryImage bajty{};
        Bitmap preview;
        SettingsValues settings;
        settings.conversion = in.s;
        settings.zaciatokVykreslovania = in.marker;
        settings.bodyNaKruznicu = in.points;
        convertToWheel(two.view(), in.g, settings, bity, bajty, preview);

        QCOMPARE(readFile("out.bin"), QByteArray(reinterpret_cast<const char*>(bajty.data()), kImageBytes));
        const Bitmap gotPreview = bitmapOf(path("wheel.bmp"));
        QVERIFY2(gotPreview == preview, qPrintable(firstDifference(gotPreview, preview)));
        const Bitmap gotTwo = bitmapOf(path("two.png"));
        QVERIFY2(gotTwo == two, qPrintable(firstDifference(gotTwo, two)));
    }

    // A JPEG or a bitmap converted without the two-colour output is decoded row by row, keeping
    // only the sampled pixels; it must give what the whole-picture road gives.
    void jpegRowByRowEqualsTheWholePicture_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::newRow("jpeg") << "pattern.jpg";
        QTest::newRow("bmp") << "pattern.bmp";
    }
    void jpegRowByRowEqualsTheWholePicture()
    {
        QFETCH(QString, picture);
        const QStringList common{"convert",      picture,      "-o",       "out.bin",  "--preview", "wheel.bmp",
                                 "--thresholds", "90,140,120", "--marker", "--centre", "120,90"};
        const Run fast = cli(common);
        QVERIFY2(fast.code == 0, qPrintable(fast.err));
        const QByteArray fastBin = readFile("out.bin");
        const Bitmap fastPreview = bitmapOf(path("wheel.bmp"));
        const Run whole = cli(common + QStringList{"--two-colour", "two.png"});
        QVERIFY2(whole.code == 0, qPrintable(whole.err));
        QCOMPARE(fastBin, readFile("out.bin"));
        const Bitmap wholePreview = bitmapOf(path("wheel.bmp"));
        QVERIFY2(fastPreview == wholePreview, qPrintable(firstDifference(fastPreview, wholePreview)));
    }

    // Reading a picture reserves no more than the picture needs: under an address-space limit of
    // 600 MB, small pictures of every kind the loader reads itself or through Qt convert.
    void smallPicturesConvertInLittleAddressSpace_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::newRow("bmp") << "pattern.bmp";
        QTest::newRow("jpeg") << "pattern.jpg";
        QTest::newRow("png, whole through Qt") << "pattern.png";
    }
    void smallPicturesConvertInLittleAddressSpace()
    {
        QFETCH(QString, picture);
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's shadow memory needs more address space than the limit");
#endif
        if (!QFileInfo::exists(path(picture)))
            QVERIFY(QImage(path("pattern.bmp")).save(path(picture)));
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.setChildProcessModifier([] {
            const rlimit limit{600ul << 20, 600ul << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        p.start(QStringLiteral(ORBISKO_CLI), {"convert", picture, "-o", "out.bin", "--two-colour", "two.bmp"});
        QVERIFY(p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }

    // The crop is taken from the source view, one pixel inside the band whatever the direction
    // of the drag; points beyond the view are pulled onto its last row and column, which for a
    // picture wider than the view is column 521, not the picture's own edge.
    void cropSize_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("drag");
        QTest::addColumn<QSize>("size");
        QTest::newRow("down right") << "pattern.bmp"
                                    << "10,20,110,70" << QSize(97, 47);
        QTest::newRow("up left") << "pattern.bmp"
                                 << "110,70,10,20" << QSize(97, 47);
        QTest::newRow("beyond the picture") << "pattern.bmp"
                                            << "-5,-5,400,400" << QSize(296, 196);
        QTest::newRow("beyond the view") << "wide.bmp"
                                         << "-20,-20,700,200" << QSize(518, 96);
    }
    void cropSize()
    {
        QFETCH(QString, picture);
        QFETCH(QString, drag);
        QFETCH(QSize, size);
        const Run r = cli({"convert", picture, "-o", "out.bin", "--two-colour", "two.bmp", "--drag", drag});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(QImage(path("two.bmp")).size(), size);
    }

    // Without --settings, nastavenia.cfg of the current directory is read when it exists; the
    // points line is pulled into 128..512; explicit options win over the file, and --negate
    // replaces all three of its flags.
    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("cwdFile");   // nastavenia.cfg in the current directory
        QTest::addColumn<QByteArray>("namedFile"); // given with --settings
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("lit");
        QTest::addColumn<uint>("colour");

        QTest::newRow("current directory, points pulled up")
            << greenSettings("100") << QByteArray() << QStringList{} << 128 << 0x00FF00u;
        QTest::newRow("named file wins, points pulled down")
            << greenSettings("300") << greenSettings("900") << QStringList{} << 512 << 0x00FF00u;
        QTest::newRow("options win") << greenSettings("300") << QByteArray()
                                     << QStringList{"--led", "#0000FF", "--points", "200"} << 200 << 0xFF0000u;
        QTest::newRow("--negate replaces the flags")
            << QByteArray() << greenSettings("300") << QStringList{"--negate", "r"} << 0 << 0x000000u;
        QTest::newRow("method outside 0..3 from the file gives white")
            << settingsText({"0", "255", "128", "128", "128", "260", "FALSE", "FALSE", "FALSE", "FALSE", "496"})
            << QByteArray() << QStringList{} << 496 << 0xFFFFFFu; // white is no background: all lit
    }
    void settingsFile()
    {
        QFETCH(QByteArray, cwdFile);
        QFETCH(QByteArray, namedFile);
        QFETCH(QStringList, args);
        QFETCH(int, lit);
        QFETCH(uint, colour);
        QDir().mkpath(path("run"));
        if (!cwdFile.isEmpty())
            writeFile("run/nastavenia.cfg", cwdFile);
        if (!namedFile.isEmpty()) {
            writeFile("named.cfg", namedFile);
            args << "--settings"
                 << "../named.cfg";
        }
        const Run r =
            cli(QStringList{"convert", "../white.bmp", "-o", "out.bin", "--two-colour", "two.png"} + args, "run");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(readFile("run/out.bin"), litPositions(lit));
        const Bitmap two = bitmapOf(path("run/two.png"));
        QCOMPARE(two.pixel(0, 0), TColor(colour));
        QCOMPARE(two.pixel(39, 29), TColor(colour));
    }

    // draw of a converted image with the same N, colours and marker gives the conversion's preview.
    void drawRedrawsTheConversion_data()
    {
        QTest::addColumn<QStringList>("shared");
        QTest::newRow("defaults") << QStringList{};
        QTest::newRow("marker, colours, 200 points")
            << QStringList{"--marker", "--points", "200", "--led", "#FFFF00", "--background", "#203040"};
    }
    void drawRedrawsTheConversion()
    {
        QFETCH(QStringList, shared);
        Run r = cli(QStringList{"convert", "pattern.bmp", "-o", "out.bin", "--preview", "wheel.png", "--centre",
                                "120,90", "--radius", "20"} +
                    shared);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = cli(QStringList{"draw", "out.bin", "--preview", "drawn.bmp"} + shared);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const Bitmap converted = bitmapOf(path("wheel.png"));
        const Bitmap drawn = bitmapOf(path("drawn.bmp"));
        QCOMPARE(drawn.width(), 266);
        QVERIFY2(drawn == converted, qPrintable(firstDifference(drawn, converted)));
    }

    // An erased memory draws a wheel of background only.
    void drawErasedMemory()
    {
        writeFile("erased.bin", QByteArray(kImageBytes, char(0xFF)));
        const Run r = cli({"draw", "erased.bin", "--preview", "drawn.png", "--background", "#000080"});
        QFile::remove(path("erased.bin"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const Bitmap drawn = bitmapOf(path("drawn.png"));
        const Bitmap expected(266, 266, rgb(0, 0, 0x80));
        QVERIFY2(drawn == expected, qPrintable(firstDifference(drawn, expected)));
    }

    // Failures exit 1, usage errors 2, each with a message on stderr and no file left behind,
    // not even a temporary one; an output that existed before keeps its content.
    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");

        const QStringList convert{"convert", "pattern.bmp", "-o", "out.bin", "--preview", "wheel.png"};
        QTest::newRow("missing picture") << QStringList{"convert", "missing.jpg", "-o", "out.bin"} << 1;
        QTest::newRow("damaged picture") << QStringList{"convert", "garbage.bmp", "-o", "out.bin"} << 1;
        QTest::newRow("2047-byte image") << QStringList{"draw", "short.bin", "--preview", "wheel.png"} << 1;
        QTest::newRow("2049-byte image") << QStringList{"draw", "long.bin", "--preview", "wheel.png"} << 1;
        QTest::newRow("bad settings file") << convert + QStringList{"--settings", "bad.cfg"} << 1;
        QTest::newRow("short settings file") << convert + QStringList{"--settings", "short.cfg"} << 1;
        QTest::newRow("missing settings file") << convert + QStringList{"--settings", "none.cfg"} << 1;
        QTest::newRow("bad settings file in the current directory")
            << QStringList{"convert", "../pattern.bmp", "-o", "out.bin", "--preview", "wheel.png"} << 1;
        QTest::newRow("selection too small") << convert + QStringList{"--drag", "10,10,14,40"} << 1;
        QTest::newRow("output can't be renamed into place")
            << QStringList{"convert", "pattern.bmp", "-o", "out.bin", "--preview", "taken.png"} << 1;

        QTest::newRow("missing -o") << QStringList{"convert", "pattern.bmp", "--preview", "wheel.png"} << 2;
        QTest::newRow("missing picture argument") << QStringList{"convert", "-o", "out.bin"} << 2;
        QTest::newRow("unknown option") << convert + QStringList{"--frobnicate"} << 2;
        QTest::newRow("missing value") << convert + QStringList{"--points"} << 2;
        QTest::newRow("points below range") << convert + QStringList{"--points", "127"} << 2;
        QTest::newRow("method out of range") << convert + QStringList{"--method", "4"} << 2;
        QTest::newRow("threshold out of range") << convert + QStringList{"--thresholds", "0,256,0"} << 2;
        QTest::newRow("two thresholds") << convert + QStringList{"--thresholds", "1,2"} << 2;
        QTest::newRow("centre outside the view") << convert + QStringList{"--centre", "266,0"} << 2;
        QTest::newRow("radius out of range") << convert + QStringList{"--radius", "51"} << 2;
        QTest::newRow("negate letter") << convert + QStringList{"--negate", "rx"} << 2;
        QTest::newRow("colour") << convert + QStringList{"--led", "#12345"} << 2;
        QTest::newRow("drag of three numbers") << convert + QStringList{"--drag", "1,2,3"} << 2;
        QTest::newRow("flag with a value") << convert + QStringList{"--marker=yes"} << 2;
        QTest::newRow("picture extension")
            << QStringList{"convert", "pattern.bmp", "-o", "out.bin", "--preview", "wheel.jpg"} << 2;
        QTest::newRow("one file for two outputs")
            << QStringList{"convert", "pattern.bmp", "-o", "same.png", "--preview", "same.png"} << 2;
        QTest::newRow("draw without --preview") << QStringList{"draw", "out.bin"} << 2;
        QTest::newRow("unknown command") << QStringList{"paint", "pattern.bmp"} << 2;
        QTest::newRow("no command") << QStringList{} << 2;
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        writeFile("garbage.bmp", QByteArray("BM this is no bitmap at all"));
        writeFile("short.bin", QByteArray(kImageBytes - 1, char(0xFF)));
        writeFile("long.bin", QByteArray(kImageBytes + 1, char(0xFF)));
        writeFile("bad.cfg",
                  settingsText({"0", "255", "12x", "128", "128", "0", "FALSE", "FALSE", "FALSE", "FALSE", "496"}));
        writeFile("short.cfg",
                  settingsText({"0", "255", "128", "128", "128", "0", "FALSE", "FALSE", "FALSE", "FALSE"}));
        writeFile("run/nastavenia.cfg", settingsText({"0", "255", "128", "128", "128", "0", "yes"}));
        QDir().mkpath(path("taken.png"));
        writeFile("wheel.png", "kept");
        const QStringList before = files();

        const bool inRun = QString::fromUtf8(QTest::currentDataTag()).contains("current directory");
        const Run r = cli(args, inRun ? QStringLiteral("run") : QString());
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.startsWith("orbisko-cli"), qPrintable(r.err));
        QCOMPARE(files(), before);
        QCOMPARE(readFile("wheel.png"), QByteArray("kept"));
    }

    // The road of the README through two pipes gives the bytes the road through files gives:
    //   orbisko-cli convert - -o - < photo.jpg | orbisko-cli draw - --preview wheel.png
    void pipedRoundTripEqualsFiles()
    {
        const QStringList shared{"--points", "300", "--marker"};
        QProcess convert, draw;
        convert.setWorkingDirectory(dir_.path());
        draw.setWorkingDirectory(dir_.path());
        convert.setStandardInputFile(path("pattern.jpg"));
        convert.setStandardOutputProcess(&draw);
        convert.start(QStringLiteral(ORBISKO_CLI), QStringList{"convert", "-", "-o", "-"} + shared);
        draw.start(QStringLiteral(ORBISKO_CLI), QStringList{"draw", "-", "--preview", "piped.png"} + shared);
        QVERIFY(convert.waitForFinished(60000));
        QVERIFY(draw.waitForFinished(60000));
        QVERIFY2(convert.exitCode() == 0, convert.readAllStandardError().constData());
        QVERIFY2(draw.exitCode() == 0, draw.readAllStandardError().constData());

        Run r = cli(QStringList{"convert", "pattern.jpg", "-o", "out.bin"} + shared);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = cli(QStringList{"draw", "out.bin", "--preview", "wheel.png"} + shared);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(!readFile("wheel.png").isEmpty());
        QCOMPARE(readFile("piped.png"), readFile("wheel.png"));
    }

    // Each output and input may be a stream; what goes through it is what a file gets. The
    // picture on standard input is decoded by the format its bytes show.
    void streamsEqualFiles_data()
    {
        QTest::addColumn<QStringList>("streamed"); // the run with a stream
        QTest::addColumn<QString>("input");        // its standard input
        QTest::addColumn<QStringList>("filed");    // the same run with files
        QTest::addColumn<QString>("file");         // the file whose bytes the stream carries

        QTest::newRow("BMP picture in, preview out")
            << QStringList{"convert", "-", "-o", "s.bin", "--preview", "png:-", "--centre", "100,120"} << "pattern.bmp"
            << QStringList{"convert", "pattern.bmp", "-o", "out.bin", "--preview", "wheel.png", "--centre", "100,120"}
            << "wheel.png";
        QTest::newRow("JPEG in, two-colour picture out as BMP")
            << QStringList{"convert", "-", "-oout.bin", "--two-colour", "bmp:-", "--method", "2"} << "pattern.jpg"
            << QStringList{"convert", "pattern.jpg", "-o", "out.bin", "--two-colour", "two.bmp", "--method", "2"}
            << "two.bmp";
        QTest::newRow("memory image out")
            << QStringList{"convert", "pattern.bmp", "-o", "-", "--radius", "7"} << QString()
            << QStringList{"convert", "pattern.bmp", "-o", "out.bin", "--radius", "7"} << "out.bin";
        QTest::newRow("memory image out through /dev/stdout")
            << QStringList{"convert", "pattern.bmp", "-o", "/dev/stdout", "--radius", "7"} << QString()
            << QStringList{"convert", "pattern.bmp", "-o", "out.bin", "--radius", "7"} << "out.bin";
        QTest::newRow("drawing from standard input")
            << QStringList{"draw", "-", "--preview", "bmp:-"} << "image.bin"
            << QStringList{"draw", "image.bin", "--preview", "wheel.bmp"} << "wheel.bmp";
    }
    void streamsEqualFiles()
    {
        QFETCH(QStringList, streamed);
        QFETCH(QString, input);
        QFETCH(QStringList, filed);
        QFETCH(QString, file);
        QByteArray image(kImageBytes, char(0));
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7);
        writeFile("image.bin", image);
        QByteArray out;
        const Run streamedRun = cliWithStreams(streamed, input, out);
        QVERIFY2(streamedRun.code == 0, qPrintable(streamedRun.err));
        const Run filedRun = cli(filed);
        QVERIFY2(filedRun.code == 0, qPrintable(filedRun.err));
        QVERIFY(!out.isEmpty());
        QCOMPARE(out, readFile(file));
        QFile::remove(path("image.bin"));
    }

    // Standard input that holds no picture, or a damaged one, is named as the user named it.
    void badStandardInput()
    {
        writeFile("text.bmp.txt", "this is no picture");
        writeFile("broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 broken", 11));
        QByteArray out;
        Run r = cliWithStreams({"convert", "-", "-o", "out.bin"}, "text.bmp.txt", out);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("standard input holds no"), qPrintable(r.err));
        r = cliWithStreams({"convert", "-", "-o", "out.bin", "--two-colour", "two.png"}, "broken.jpg", out);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("„-“")) && !r.err.contains("orbisko."), qPrintable(r.err));
        r = cliWithStreams({"draw", "-", "--preview", "w.png"}, "broken.jpg", out);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("standard input: a memory image has exactly 2048 bytes, not 11"), qPrintable(r.err));
        QVERIFY(!QFile::exists(path("out.bin")) && !QFile::exists(path("two.png")) && !QFile::exists(path("w.png")));
    }

    // Output files are never lost or misplaced, each case in a folder of the test's own.
    void outputFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a later output fails: the existing -o file stays") << "later fails";
        QTest::newRow("-o on a symbolic link writes where it points") << "link";
        QTest::newRow("-o keeps the file's mode") << "mode";
        QTest::newRow("-o on a FIFO writes into it") << "fifo";
        QTest::newRow("-o /dev/stdout appends to the file it is open on") << "stdout";
    }
    void outputFiles()
    {
        QFETCH(QString, kind);
        QTemporaryDir own;
        QVERIFY(own.isValid());
        const QString picture = path("pattern.bmp");
        const QString out = own.filePath("out.bin");
        QFile::copy(path("white.bmp"), own.filePath("keep.bmp"));
        QProcess p;
        p.setWorkingDirectory(own.path());
        const auto listing = [&] {
            QStringList names =
                QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            names.sort();
            return names;
        };
        const auto exitOf = [&](const QStringList& args) {
            p.start(QStringLiteral(ORBISKO_CLI), args);
            return p.waitForFinished(60000) ? p.exitCode() : -1;
        };
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the user's file");
        old.close();

        if (kind == "later fails") {
            QDir(own.path()).mkdir("folder");
            const QStringList before = listing();
            QCOMPARE(exitOf({"convert", picture, "-o", "out.bin", "--preview", "folder"}), 2); // no .png
            QCOMPARE(exitOf({"convert", picture, "-o", "out.bin", "--preview", "png:folder"}), 1);
            QCOMPARE(listing(), before);
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("the user's file"));
        } else if (kind == "link") {
            QVERIFY(QFile::rename(out, own.filePath("real.bin")));
            QVERIFY(QFile::link("real.bin", out));
            QCOMPARE(exitOf({"convert", picture, "-o", "out.bin"}), 0);
            QVERIFY(QFileInfo(out).isSymLink());
            QCOMPARE(QFileInfo(own.filePath("real.bin")).size(), qint64(kImageBytes));
            QCOMPARE(listing(), (QStringList{"keep.bmp", "out.bin", "real.bin"}));
        } else if (kind == "mode") {
            QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(exitOf({"convert", picture, "-o", "out.bin"}), 0);
            QCOMPARE(QFileInfo(out).size(), qint64(kImageBytes));
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(out).constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0600));
        } else if (kind == "fifo") {
            QVERIFY(QFile::remove(out));
            QVERIFY(::mkfifo(QFile::encodeName(out).constData(), 0600) == 0);
            p.start(QStringLiteral(ORBISKO_CLI), {"convert", picture, "-o", "out.bin"});
            QFile fifo(out);
            QVERIFY(fifo.open(QIODevice::ReadOnly)); // waits for the writer
            const QByteArray got = fifo.readAll();
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(got.size(), kImageBytes);
            QCOMPARE(QFileInfo(out).isFile(), false);
            QCOMPARE(listing(), (QStringList{"keep.bmp", "out.bin"}));
        } else if (kind == "stdout") {
            p.setStandardOutputFile(out, QIODevice::Append);
            QCOMPARE(exitOf({"convert", picture, "-o", "/dev/stdout"}), 0);
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray got = f.readAll();
            QVERIFY(got.startsWith("the user's file"));
            QCOMPARE(got.size(), qsizetype(15 + kImageBytes));
            QCOMPARE(listing(), (QStringList{"keep.bmp", "out.bin"}));
        }
    }

    // A run ended by SIGTERM or SIGINT while its outputs are on the way leaves no temporary file
    // and no output. The run waits at a FIFO that no one reads, its preview already written beside
    // the target.
    void killedRunLeavesNothing_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void killedRunLeavesNothing()
    {
        QFETCH(int, signal);
        QTemporaryDir own;
        QVERIFY(own.isValid());
        QVERIFY(::mkfifo(QFile::encodeName(own.filePath("pipe")).constData(), 0600) == 0);
        QProcess p;
        p.setWorkingDirectory(own.path());
        p.start(QStringLiteral(ORBISKO_CLI), {"convert", path("pattern.bmp"), "-o", "pipe", "--preview", "wheel.png"});
        QVERIFY(p.waitForStarted());
        const auto names = [&] {
            return QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        QTRY_VERIFY_WITH_TIMEOUT(names().size() == 2, 30000); // the preview's temporary is there
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(names(), QStringList{"pipe"});
    }

    // --crop takes the picture's own pixels as they are; what lies beyond the picture is left
    // out and said on stderr, as a --drag point pulled into the view is.
    void cropInThePicturesPixels_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QRect>("taken"); // of pattern.bmp, 300 x 200
        QTest::addColumn<QString>("said");
        QTest::newRow("inside") << QStringList{"--crop", "120x80+150+100"} << QRect(150, 100, 120, 80) << QString();
        QTest::newRow("beyond the right and bottom")
            << QStringList{"--crop=200x150+250+100"} << QRect(250, 100, 50, 100)
            << "--crop 200x150+250+100 reaches beyond the 300 x 200 picture; taken as 50x100+250+100";
        QTest::newRow("from left of the picture")
            << QStringList{"--crop", "20x30-5-10"} << QRect(0, 0, 15, 20)
            << "--crop 20x30-5-10 reaches beyond the 300 x 200 picture; taken as 15x20+0+0";
    }
    void cropInThePicturesPixels()
    {
        QFETCH(QStringList, args);
        QFETCH(QRect, taken);
        QFETCH(QString, said);
        const Run r = cli(
            QStringList{"convert", "pattern.bmp", "-o", "out.bin", "--two-colour", "two.png", "--preview", "w.png"} +
            args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.err.trimmed(), said.isEmpty() ? QString() : "orbisko-cli convert: " + said);
        const QImage part = loadPicture(path("pattern.bmp")).copy(taken);
        const Bitmap two = twoColourPicture(constViewOf(part), defaults(), false);
        const Bitmap got = bitmapOf(path("two.png"));
        QVERIFY2(got == two, qPrintable(firstDifference(got, two)));
        BitGrid bity{};
        MemoryImage bajty{};
        Bitmap preview;
        SettingsValues settings;
        settings.conversion = defaults();
        convertToWheel(two.view(), WheelGeometry{}, settings, bity, bajty, preview);
        QCOMPARE(readFile("out.bin"), QByteArray(reinterpret_cast<const char*>(bajty.data()), kImageBytes));
    }

    void clampsAreSaid_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("drag inside") << QStringList{"--drag", "10,20,110,70"} << 0 << QString();
        QTest::newRow("drag beyond the picture")
            << QStringList{"--drag", "-5,-5,400,400"} << 0
            << "orbisko-cli convert: --drag: (-5,-5) lies outside the 300 x 200 source view; taken as (0,0)\n"
               "orbisko-cli convert: --drag: (400,400) lies outside the 300 x 200 source view; taken as (299,199)";
        QTest::newRow("crop wholly outside")
            << QStringList{"--crop", "10x10+300+0"} << 1
            << "orbisko-cli convert: --crop 10x10+300+0 lies outside the 300 x 200 picture";
    }
    void clampsAreSaid()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, said);
        const Run r = cli(QStringList{"convert", "pattern.bmp", "-o", "out.bin"} + args);
        QCOMPARE(r.code, code);
        QCOMPARE(r.err.trimmed(), said);
    }

    // A bad settings file is named as given, its bad line quoted short and harmless, and reading
    // an endless one ends.
    void settingsMessages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // written to file unless empty
        QTest::addColumn<QString>("message");
        QTest::newRow("named file") << "sub/moje.cfg" << settingsText({"0", "255", "12x"})
                                    << "'12x' nie je platné celé číslo (riadok 3 súboru sub/moje.cfg)";
        QTest::newRow("escape sequences")
            << "esc.cfg" << settingsText({"\x1b[2J\x1b]0;pwned\x07", "255"})
            << "'\\x1B[2J\\x1B]0;pwned\\x07' nie je platné celé číslo (riadok 1 súboru esc.cfg)";
        QTest::newRow("NUL inside") << "nul.cfg"
                                    << settingsText({"0", QByteArray("25\0"
                                                                     "5",
                                                                     4)})
                                    << "'25\\x005' nie je platné celé číslo (riadok 2 súboru nul.cfg)";
        QTest::newRow("a 10 MB line") << "long.cfg" << settingsText({"0", QByteArray(10 * 1024 * 1024, 'A')})
                                      << "'" + QString(40, 'A') +
                                             "…' nie je platné celé číslo (riadok 2 súboru long.cfg)";
        QTest::newRow("an endless file") << "/dev/zero" << QByteArray()
                                         << "'" + QString("\\x00").repeated(40) +
                                                "…' nie je platné celé číslo (riadok 1 súboru /dev/zero)";
    }
    void settingsMessages()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        if (!content.isEmpty())
            writeFile(file, content);
        const Run r = cli({"convert", "pattern.bmp", "-o", "out.bin", "--settings", file});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, "orbisko-cli convert: " + message + "\n");
        QVERIFY(!QFile::exists(path("out.bin")));
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("begins");
        QTest::newRow("--help") << QStringList{"--help"} << "usage: orbisko-cli COMMAND";
        QTest::newRow("convert --help") << QStringList{"convert", "--help"} << "usage: orbisko-cli convert";
        QTest::newRow("draw -h") << QStringList{"draw", "-h"} << "usage: orbisko-cli draw";
        QTest::newRow("--version") << QStringList{"--version"} << "orbisko-cli 1.";
        QTest::newRow("-V") << QStringList{"-V"} << "orbisko-cli 1.";
        QTest::newRow("help") << QStringList{"help"} << "usage: orbisko-cli COMMAND";
        QTest::newRow("help convert") << QStringList{"help", "convert"} << "usage: orbisko-cli convert";
        QTest::newRow("help read") << QStringList{"help", "read"} << "usage: orbisko-cli read";
    }
    void helpAndVersion()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, begins);
        QProcess p;
        p.start(QStringLiteral(ORBISKO_CLI), args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).startsWith(begins));
    }
};

QTEST_GUILESS_MAIN(TestCliConvert)
#include "test_cli_convert.moc"
