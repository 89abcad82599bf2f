// The menu "Koleso": a text applied in "Text na koleso" becomes the memory image and the wheel
// preview, and "Simulácia jazdy" rides the image of the last conversion, text or read.
#include "errorreport.h"
#include "mainform.h"
#include "qimageview.h"
#include "ride.h"
#include "ridewindow.h"
#include "rimtextdialog.h"
#include "ringwalk.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace orbisko;

namespace {
// Background black, LED red, marker off, 400 points.
const char* kSettings = "0\r\n255\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\n400\r\n";
} // namespace

class WheelMenuTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    QString oldCurrent;

    // What the ride window shows with a camera open for a whole revolution: the drawing of the
    // memory image it was given.
    static QImage wholeRevolution(RideWindow& w)
    {
        w.cameraButton->setChecked(true);
        w.wholeRevolutionBox->setChecked(true);
        w.showFrame();
        return w.view->frame();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QFile f(dir.filePath("nastavenia.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kSettings);
        f.close();
        setMessageHook([](const QString& c, const QString& t) { QFAIL(qPrintable(c + ": " + t)); });
        if (!QFontDatabase::families().contains(QString::fromLatin1(kDefaultRimFont)))
            QSKIP("DejaVu Sans is not installed (fonts-dejavu-core)");
    }
    void cleanupTestCase()
    {
        setMessageHook(nullptr);
        QDir::setCurrent(oldCurrent);
    }

    void textBecomesTheImageAndTheRideShowsIt()
    {
        TMainForm f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QVERIFY(!f.Button_zvacs->isEnabled()); // no picture yet: nothing to write

        // The dialog is modal: fill it in and apply once it is up, then close it.
        QTimer::singleShot(0, &f, [&f] {
            auto* d = f.findChild<RimTextDialog*>();
            QVERIFY(d);
            d->textEdit->setText(QStringLiteral("AHOJ"));
            d->ringsBox->setValue(10);
            d->applyButton->click();
            d->closeButton->click();
        });
        f.rimTextAction->trigger();

        RimTextRequest r;
        r.line1 = QStringLiteral("AHOJ");
        r.layout.lineRings = 10;
        r.layout.N = 400;
        const BitGrid bits = layRimTextLines(r);
        QVERIFY(f.bity == bits);
        MemoryImage expected{};
        prekonvertujNaBajty(bits, expected);
        QVERIFY(f.device.bajty == expected);
        Bitmap wheel;
        drawReadBack(bits, drawingSettings(400, clBlack, clRed, false), wheel);
        QCOMPARE(f.Image_bike->picture(), toQImage(wheel));
        QVERIFY(f.Button_zvacs->isEnabled());

        f.rideAction->trigger();
        auto* ride = f.findChild<RideWindow*>();
        QVERIFY(ride && ride->isVisible());
        QCOMPARE(wholeRevolution(*ride), toQImage(wheel));

        // After a read the ride shows what was read, not the text.
        f.device.precitaneBajty.fill(0xFF);
        std::fill_n(f.device.precitaneBajty.begin(), 40, 0); // positions 1..10 lit
        f.device.citanieHotove = true;
        f.drawReadBackWheel();
        f.rideAction->trigger();
        BitGrid read;
        prekonvertujNaBity(f.device.precitaneBajty.data(), read);
        drawReadBack(read, drawingSettings(400, clBlack, clRed, false), wheel);
        QCOMPARE(wholeRevolution(*ride), toQImage(wheel));
        ride->close();
    }
};

QTEST_MAIN(WheelMenuTest)
#include "test_wheelmenu.moc"
