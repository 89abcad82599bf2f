// "Nastavenia" -> "Konverzia": the main window opens the conversion settings dialog on its own
// settings value and converts again when something was changed, headless.
#include "errorreport.h"
#include "formnastaveniekonverzie.h"
#include "mainform.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace orbisko;

class SettingsMenuTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString oldCurrent;
    QStringList messages;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TFormNastavenieKonverzie> dialog;

    // The dialog is shown modally, `whileOpen` runs in it, then "Zavri okno" closes it and the
    // menu command finishes.
    void runMenu(const std::function<void()>& whileOpen)
    {
        messages.clear();
        QTimer::singleShot(0, this, [this, whileOpen] {
            whileOpen();
            dialog->Button_zavri->click();
        });
        main->Konverzia1Click();
        QVERIFY(!dialog->isVisible());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir.path());
        setMessageHook([this](const QString&, const QString& t) { messages << t; });
        QFile cfg(dir.filePath("nastavenia.cfg"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("0\r\n255\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\n496\r\n");
        QImage sample(60, 40, QImage::Format_RGB32);
        sample.fill(QColor(200, 30, 30));
        QVERIFY(sample.save(dir.filePath("ukazka.jpg"), "JPG", 100));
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
        dialog =
            std::make_unique<TFormNastavenieKonverzie>(main->settings, main->nastaveniaZmenene, main->pracovnyAdresar);
        main->setWindows(nullptr, dialog.get(), nullptr);
    }
    void cleanup()
    {
        dialog.reset();
        main.reset();
    }

    void changesReachTheStatusBarAndNoPictureMeansNoConversion()
    {
        QCOMPARE(main->StatusBar1->panelText(6), QString("R: 128"));
        runMenu([this] { dialog->TrackBar_red->setValue(201); });
        QCOMPARE(int(main->settings.conversion.prahR), 201);
        QCOMPARE(main->StatusBar1->panelText(6), QString("R: 201"));
        QVERIFY(!main->nastaveniaZmenene);
        QVERIFY(!main->Timer1.isActive());
        QCOMPARE(main->ProgressBar1->value(), 0);
    }

    void closingWithoutAChangeConvertsNothing()
    {
        QImage pic(30, 30, QImage::Format_RGB32);
        pic.fill(Qt::green);
        pic.save(dir.filePath("p.bmp"), "BMP");
        main->loadPictureFile(dir.filePath("p.bmp"));
        QTRY_VERIFY(!main->Timer1.isActive());
        QSignalSpy conversions(main.get(), &TMainForm::pictureConverted);
        runMenu([] {});
        QVERIFY(!main->Timer1.isActive());
        runMenu([this] { dialog->TrackBar_blue->setValue(3); });
        QVERIFY(main->Timer1.isActive());
        QCOMPARE(main->ProgressBar1->value(), 50);
        QTRY_COMPARE(conversions.size(), 1);
        QCOMPARE(int(main->settings.conversion.prahB), 3);
    }

    void previewIgnoresTheNegativeSwitch()
    {
        main->settings.conversion.farbaLED = 0x0000FF;
        main->settings.conversion.farbaPozadia = 0x000000;
        main->settings.conversion.metoda = 2; // any channel above: the sample lights
        main->CheckBox_neg->setChecked(true);
        runMenu([this] {
            QTRY_VERIFY(!dialog->Timer1.isActive());
            QCOMPARE(dialog->Image_monochrome->picture().pixelColor(5, 5), QColor(255, 0, 0));
        });
    }
};

QTEST_MAIN(SettingsMenuTest)
#include "test_settingsmenu.moc"
