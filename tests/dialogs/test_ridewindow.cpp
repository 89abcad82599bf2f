// The window "Simulácia jazdy": it shows the ride model's frame for the moment its clock gives,
// as its controls set speed, wheel and observer, and reads out the frames per second it reaches.
#include "qimageview.h"
#include "ride.h"
#include "ridewindow.h"
#include "ringwalk.h"

#include <QtTest>

using namespace orbisko;

namespace {

// Positions 1..64 lit on every ring, the rest dark.
MemoryImage quarter()
{
    MemoryImage m;
    m.fill(0xFF);
    for (int i = 0; i < 4 * 64; ++i)
        m[std::size_t(i)] = 0;
    return m;
}

} // namespace

class TestRideWindow : public QObject {
    Q_OBJECT
private slots:
    void showsTheModelAtTheClocksMoment()
    {
        RideWindow w;
        std::int64_t now = 1'000'000'000;
        w.clock = [&] { return now; };
        const MemoryImage image = quarter();
        w.setImage(image.data(), 256, clBlack, clGreen);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        BitGrid bits;
        prekonvertujNaBity(image.data(), bits);

        struct Case {
            double kmh;
            int wheel;
            bool eye;
            double exposureMs;
            bool whole;
            std::int64_t afterNs;
        } cases[] = {
            {20, kDefaultWheel, true, 0, false, 100'000'000},
            {35, 2, true, 0, false, 1'234'000'000},
            {12, 0, false, 120, false, 333'000'000},
            {0, kDefaultWheel, false, 500, false, 70'000'000},
        };
        for (const Case& c : cases) {
            w.speedBox->setValue(c.kmh);
            w.wheelBox->setCurrentIndex(c.wheel);
            (c.eye ? w.eyeButton : w.cameraButton)->setChecked(true);
            w.exposureBox->setValue(c.exposureMs);
            w.wholeRevolutionBox->setChecked(c.whole);
            now += c.afterNs;
            w.showFrame();
            const RideSettings s = w.rideSettings();
            QCOMPARE(s.speedKmh, c.kmh);
            QCOMPARE(s.wheel.beadSeatMm, commonWheelSizes()[std::size_t(c.wheel)].beadSeatMm);
            QCOMPARE(s.exposureSeconds, c.eye ? kEyePersistenceSeconds : c.exposureMs / 1000);
            QCOMPARE(s.N, 256);
            Bitmap expected;
            // The window's ride began when it was shown, at 1 s on its clock.
            drawRideFrame(bits, s, double(now - 1'000'000'000) * 1e-9, clBlack, clGreen, expected);
            QCOMPARE(w.view->frame(), toQImage(expected));
        }

        // A camera open for a whole revolution shows the drawing of the memory image.
        w.speedBox->setValue(25);
        w.cameraButton->setChecked(true);
        w.wholeRevolutionBox->setChecked(true);
        QVERIFY(!w.exposureBox->isEnabled());
        now += 17'000'000;
        w.showFrame();
        Bitmap drawn;
        drawReadBack(bits, drawingSettings(256, clBlack, clGreen, false), drawn);
        QCOMPARE(w.view->frame(), toQImage(drawn));
        QVERIFY(w.revolutionLabel->text().contains(QStringLiteral("0,3")));
    }

    void readsOutItsFrameRate()
    {
        RideWindow w;
        std::int64_t now = 0;
        w.clock = [&] { return now; };
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.frameTimer.stop();
        for (int i = 0; i < 90; ++i) {
            now += 1'000'000'000 / 45;
            w.showFrame();
        }
        QCOMPARE(w.fpsLabel->text(), QStringLiteral("Snímok za sekundu: 45,0"));
        QVERIFY(w.speedSlider->value() == 20);
        w.speedSlider->setValue(40);
        QCOMPARE(w.speedBox->value(), 40.0);
    }
};

QTEST_MAIN(TestRideWindow)
#include "test_ridewindow.moc"
