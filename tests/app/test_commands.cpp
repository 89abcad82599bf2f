// The main window's write, read and format commands around the transfer dialog, with a simulated
// display behind a fake port and the dialog's pauses and timers on virtual time.
#include "errorreport.h"
#include "fakes/fakeclock.h"
#include "fakes/fakeserial.h"
#include "formzvacs.h"
#include "mainform.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace orbisko;

class CommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString oldCurrent;
    fakes::FakeDisplay display;
    fakes::FakeClock* clock = nullptr;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TFormZvacs> zvacs;

    // Runs `whileOpen` inside the modal dialog once it is up.
    void whileShown(std::function<void()> whileOpen)
    {
        QTimer::singleShot(0, this, [this, whileOpen] {
            // Whatever happens inside, the modal dialog is closed afterwards, so a failed check
            // cannot leave the test waiting for it.
            const auto closeDialog = qScopeGuard([this] {
                if (zvacs->isVisible())
                    zvacs->done(QDialog::Rejected);
            });
            QTRY_VERIFY(zvacs->isVisible());
            whileOpen();
            if (zvacs->isVisible() && zvacs->Button_zavri->isEnabled())
                zvacs->Button_zavri->click();
        });
    }

    QList<QWidget*> enabledWorkingControls()
    {
        QList<QWidget*> on;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 main->RadioButton_vyrez, main->RadioButton_stretch, main->CheckBox_neg, main->Button_vystred,
                 main->Button_konverzia, main->Button_zvacs, main->Button_Led, main->Button_pozadie, main->Button_prec,
                 main->Button_vyvaz, main->TrackBar1, main->Button_jednotky})
            if (w->isEnabled())
                on << w;
        return on;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir.path());
        setMessageHook([](const QString&, const QString&) {});
        QFile cfg(dir.filePath("nastavenia.cfg"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("0\r\n255\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n496\r\n");
    }
    void cleanupTestCase()
    {
        setMessageHook(nullptr);
        QDir::setCurrent(oldCurrent);
    }
    void init()
    {
        main = std::make_unique<TMainForm>();
        main->show();
        auto c = std::make_unique<fakes::FakeClock>();
        clock = c.get();
        auto p = std::make_unique<fakes::FakeTimer>(*clock);
        auto t = std::make_unique<fakes::FakeTimer>(*clock);
        zvacs = std::make_unique<TFormZvacs>(
            main->device, TFormZvacs::Platform{display.factory(), std::move(c), std::move(p), std::move(t)},
            main.get());
        main->setWindows(zvacs.get(), nullptr, nullptr);
        display.setDsr(true);
    }
    void cleanup()
    {
        zvacs.reset();
        main.reset();
    }

    void eachCommandPreparesTheDialog()
    {
        struct Case {
            void (TMainForm::*command)();
            const char* caption;
            bool lamp, write, format;
            const char* action;
        } cases[] = {
            {&TMainForm::Button_jednotkyClick, "Formátovanie pamäte EEPROM", false, true, true, "Naformátuj"},
            {&TMainForm::Button_zvacsClick, "Nahrávanie obrázka do pamäte", false, true, false, "Nahraj obrázok"},
            {&TMainForm::Button_precClick, "Prečítaj pamäť", true, false, false, "Nahraj obrázok"},
        };
        for (const Case& c : cases) {
            QString caption, action;
            bool lamp = false, write = false, format = false, controlsOff = false;
            whileShown([&] {
                caption = zvacs->windowTitle();
                action = zvacs->Button_nahraj->text();
                lamp = zvacs->ComLed3->isVisible();
                write = main->device.rezimZapisu;
                format = main->device.rezimFormatovania;
                controlsOff = !main->Button_prec->isEnabled() && !main->Button_Led->isEnabled();
            });
            (main.get()->*c.command)();
            QCOMPARE(caption, QString(c.caption));
            QCOMPARE(action, QString(c.action));
            QCOMPARE(lamp, c.lamp);
            QCOMPARE(write, c.write);
            QCOMPARE(format, c.format);
            QVERIFY(controlsOff);
            // No picture loaded: only reading and formatting come back (the write command leaves
            // everything off).
            const auto on = enabledWorkingControls();
            if (c.command == &TMainForm::Button_zvacsClick)
                QVERIFY(on.isEmpty());
            else
                QCOMPARE(on, (QList<QWidget*>{main->Button_prec, main->Button_jednotky}));
            main->DisableControl(false);
            main->Button_prec->setEnabled(true);
            main->Button_jednotky->setEnabled(true);
        }
    }

    void readClosedWithoutDataDrawsNothing()
    {
        const QImage before = main->Image_bike->picture();
        whileShown([] {});
        main->Button_precClick();
        QVERIFY(!main->device.citanieHotove);
        QCOMPARE(main->Image_bike->picture(), before);
    }

    void writeThenReadDrawsTheConvertedWheel()
    {
        QImage pic(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                pic.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) % 256));
        QVERIFY(pic.save(dir.filePath("w.bmp"), "BMP"));
        main->loadPictureFile(dir.filePath("w.bmp"));
        QTRY_VERIFY(!main->Timer1.isActive());
        main->Button_konverziaClick();
        const QImage converted = main->Image_bike->picture();

        whileShown([this] {
            zvacs->Button_connect->click();
            QVERIFY(zvacs->Button_nahraj->isEnabled());
            zvacs->Button_nahraj->click();
            QCOMPARE(zvacs->Label_stav->text(), QString("Akcia dokončená!"));
        });
        main->Button_zvacsClick();
        QVERIFY(std::equal(main->device.bajty.begin(), main->device.bajty.end(), display.eeprom.begin()));
        QCOMPARE(enabledWorkingControls().size(), 12);

        main->Image_bike->clear();
        whileShown([this] {
            zvacs->Button_connect->click(); // DSR is high: the request goes out at once
            QCOMPARE(display.requests, 1);
            display.sendReply(100);
            clock->advance(500); // the completion step closes the dialog
        });
        main->Button_precClick();
        QVERIFY(!zvacs->isVisible());
        QVERIFY(!main->device.citanieHotove);
        QCOMPARE(main->Image_bike->picture(), converted);
        QCOMPARE(enabledWorkingControls().size(), 12);
    }
};

QTEST_MAIN(CommandsTest)
#include "test_commands.moc"
