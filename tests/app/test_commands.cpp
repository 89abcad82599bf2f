// The main window's write, read and format commands around the transfer dialog, with a simulated
// display behind a fake port and the dialog's pauses and timers on virtual time.
#include "errorreport.h"
#include "fakes/fakeclock.h"
#include "fakes/fakeserial.h"
#include "formzvacs.h"
#include "mainform.h"
#include "verify.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QProcess>
#include <QSettings>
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
        // The dialog keeps the last port in the user's configuration: not the real user's here.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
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
        QCOMPARE(main->StatusBar1->panelText(0), QString("Zhoda: všetkých 2048 bajtov"));
    }

    // What "Zapíš do pamäte" sends is the memory image of what the window shows: a missing or
    // outdated conversion is made first.
    void writeSendsWhatTheWindowShows()
    {
        enum Before { Nothing, OtherPicture, OtherSetting, Unchanged };
        for (Before before : {Nothing, OtherPicture, OtherSetting, Unchanged}) {
            cleanup();
            init();
            loadPicture("a.bmp", 0);
            if (before != Nothing)
                main->Button_konverziaClick();
            const auto first = main->device.bajty;
            if (before == OtherPicture)
                loadPicture("b.bmp", 1);
            if (before == OtherSetting)
                main->settings.conversion.prahG = 40;
            main->Image_bike->clear();

            writeThroughDialog();
            const auto sent = main->device.bajty;
            QVERIFY2(std::equal(sent.begin(), sent.end(), display.eeprom.begin()), "the display got other bytes");
            QVERIFY2(std::any_of(sent.begin(), sent.end(), [](auto b) { return b != 0; }), "nothing was converted");
            if (before == Unchanged) {
                QVERIFY2(!main->Image_bike->hasPicture(), "converted again without a change");
                QVERIFY(sent == first);
            } else {
                QVERIFY2(main->Image_bike->hasPicture(), "the preview does not show what was written");
                if (before != Nothing)
                    QVERIFY(sent != first);
            }
        }
    }

    // A read after a write compares: the status bar tells, the differing cells are marked.
    void readBackMarksWhatDiffers()
    {
        loadPicture("a.bmp", 0);
        main->Button_konverziaClick();
        const QImage converted = main->Image_bike->picture();
        writeThroughDialog();
        display.eeprom[416] ^= 0x81; // two cells of one byte lost
        readThroughDialog();
        QCOMPARE(main->StatusBar1->panelText(0), QString("Nezhoda: 1 bajt, od adresy 416"));
        QCOMPARE(main->StatusBar1->toolTip(), QString("Overenie: 1 bajt sa líši, prvý na adrese 416 (0x01A0)"));
        const QImage marked = main->Image_bike->picture();
        const QRgb mark =
            toArgb(markColour(main->settings.conversion.farbaLED, main->settings.conversion.farbaPozadia));
        int markPixels = 0, otherChanges = 0;
        for (int y = 0; y < marked.height(); ++y)
            for (int x = 0; x < marked.width(); ++x)
                if (marked.pixel(x, y) == mark)
                    ++markPixels;
                else if (marked.pixel(x, y) != converted.pixel(x, y))
                    ++otherChanges;
        QVERIFY2(markPixels >= 2 * 9 - 4, qPrintable(QString::number(markPixels))); // two 3 x 3 squares
        QVERIFY2(otherChanges <= 2, qPrintable(QString::number(otherChanges)));     // at most the lost cells' own arcs

        // A format in between: the next read has nothing to compare with.
        main->StatusBar1->setPanelText(0, QString());
        whileShown([this] {
            zvacs->Button_connect->click();
            zvacs->Button_nahraj->click();
        });
        main->Button_jednotkyClick();
        readThroughDialog();
        QCOMPARE(main->StatusBar1->panelText(0), QString());
    }

    // Backup and restore: the window saves the memory image it holds as orbisko-cli convert does,
    // and opens such a file to draw and write it.
    void backupAndRestore()
    {
        QStringList messages;
        setMessageHook([&messages](const QString&, const QString& text) { messages << text; });
        const auto restoreHook = qScopeGuard([] { setMessageHook([](const QString&, const QString&) {}); });

        main->saveMemoryImage(dir.filePath("none.bin"));
        QCOMPARE(messages.size(), 1);
        QVERIFY(!QFile::exists(dir.filePath("none.bin")));

        loadPicture("a.bmp", 0);
        main->Button_konverziaClick();
        main->saveMemoryImage(dir.filePath("okno.bin"));
        QProcess cli;
        cli.setWorkingDirectory(dir.path()); // the same nastavenia.cfg
        cli.start(QStringLiteral(ORBISKO_CLI), {"convert", "a.bmp", "-o", "cli.bin"});
        QVERIFY(cli.waitForFinished(60000) && cli.exitCode() == 0);
        QCOMPARE(readAll("okno.bin"), readAll("cli.bin"));
        QCOMPARE(readAll("okno.bin").size(), kImageBytes);

        // A read is what is held after it.
        writeThroughDialog();
        for (int i = 0; i < kImageBytes; ++i)
            display.eeprom[i] = static_cast<std::uint8_t>(i % 7);
        readThroughDialog();
        main->saveMemoryImage(dir.filePath("citane.bin"));
        QCOMPARE(readAll("citane.bin"), eeprom());

        // Restore, in a fresh window without a picture: drawn, the write button on, and written.
        cleanup();
        init();
        for (const int size : {kImageBytes - 1, kImageBytes + 1}) {
            QFile f(dir.filePath("zly.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
            f.close();
            messages.clear();
            main->openMemoryImage(dir.filePath("zly.bin"));
            QCOMPARE(messages.size(), 1);
            QVERIFY(!main->Button_zvacs->isEnabled());
        }
        main->openMemoryImage(dir.filePath("cli.bin"));
        QVERIFY(main->Image_bike->hasPicture());
        QVERIFY(main->Button_zvacs->isEnabled());
        const int framesBefore = display.framesTaken;
        writeThroughDialog();
        QCOMPARE(display.framesTaken, framesBefore + kWriteFrames);
        QCOMPARE(eeprom(), readAll("cli.bin"));
        QVERIFY2(main->Button_zvacs->isEnabled(), "the opened image can be written again");
    }

private:
    void loadPicture(const QString& name, int seed)
    {
        QImage pic(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                pic.setPixel(x, y, qRgb((x * 2 + seed * 90) % 256, y * 2, (x * y + seed * 50) % 256));
        QVERIFY(pic.save(dir.filePath(name), "BMP"));
        main->loadPictureFile(dir.filePath(name));
        QTRY_VERIFY(!main->Timer1.isActive());
    }
    void writeThroughDialog()
    {
        whileShown([this] {
            zvacs->Button_connect->click();
            QVERIFY(zvacs->Button_nahraj->isEnabled());
            zvacs->Button_nahraj->click();
        });
        main->Button_zvacsClick();
    }
    void readThroughDialog()
    {
        whileShown([this] {
            zvacs->Button_connect->click();
            display.sendReply(128);
            clock->advance(500);
        });
        main->Button_precClick();
    }
    QByteArray eeprom() const { return QByteArray(reinterpret_cast<const char*>(display.eeprom.data()), kImageBytes); }
    QByteArray readAll(const QString& name)
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QTEST_MAIN(CommandsTest)
#include "test_commands.moc"
