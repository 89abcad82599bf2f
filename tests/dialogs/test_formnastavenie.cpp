// The conversion settings dialog on a settings value of its own, headless (the main window's
// menu command around it is tested with the main window).
#include "errorreport.h"
#include "formnastaveniekonverzie.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace orbisko;

class FormNastavenieTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString oldCurrent;
    QStringList messages;
    SettingsValues settings;
    bool changed = false;
    QString folder;
    std::unique_ptr<TFormNastavenieKonverzie> dialog;

    void writeSample(const QImage& img) { QVERIFY(img.save(dir.filePath("ukazka.jpg"), "JPG", 100)); }

    // Opens the dialog as the menu does and leaves it open (non-blocking in tests).
    void open()
    {
        messages.clear();
        dialog->show();
        QCoreApplication::processEvents();
    }
private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir.path());
        setMessageHook([this](const QString&, const QString& t) { messages << t; });
    }
    void cleanupTestCase()
    {
        setMessageHook(nullptr);
        QDir::setCurrent(oldCurrent);
    }
    void init()
    {
        QImage sample(60, 40, QImage::Format_RGB32);
        sample.fill(QColor(200, 30, 30));
        writeSample(sample);
        // What the main window holds after reading the usual settings file.
        settings = SettingsValues{};
        settings.conversion.farbaLED = 255;
        settings.conversion.prahR = settings.conversion.prahG = settings.conversion.prahB = 128;
        changed = false;
        folder = dir.path();
        dialog = std::make_unique<TFormNastavenieKonverzie>(settings, changed, folder);
    }
    void cleanup() { dialog.reset(); }

    void layoutAndTexts()
    {
        QCOMPARE(dialog->size(), QSize(553, 345));
        QCOMPARE(dialog->windowTitle(), QString("Nastavenie konverzie z viacfarebného obrázku na dvojfarebný obrázok"));
        QCOMPARE(dialog->TrackBar_green->geometry(), QRect(32, 104, 473, 33));
        QCOMPARE(dialog->metody->button(1)->text(), QString("R /\\ G /\\ B - AND"));
        QCOMPARE(dialog->metody->button(2)->text(), QString("R \\/ G \\/ B - OR"));
        QCOMPARE(dialog->Image_monochrome->geometry(), QRect(440, 224, 100, 100));
    }

    void showStepIsNoChangeAndSliderRedrawsAtOnce()
    {
        settings.conversion.prahR = 10;
        settings.conversion.metoda = 2;
        settings.conversion.negG = true;
        changed = true;
        open();
        QVERIFY(messages.isEmpty());
        QVERIFY(!changed);
        QCOMPARE(dialog->TrackBar_red->value(), 10);
        QCOMPARE(dialog->Label_rp->text(), QString("10"));
        QCOMPARE(dialog->metody->checkedId(), 2);
        QVERIFY(dialog->CheckBox_neggreen->isChecked());
        QVERIFY(!dialog->TrackBar_green->isEnabled() && !dialog->Label_gp->isEnabled());

        const int before = dialog->redrawCount();
        dialog->TrackBar_red->setValue(200);
        QCOMPARE(dialog->redrawCount(), before + 1);
        QCOMPARE(int(settings.conversion.prahR), 200);
        QCOMPARE(dialog->Label_rp->text(), QString("200"));
        QVERIFY(changed);
    }

    void threeMethodClicksRedrawOnce()
    {
        open();
        QTRY_VERIFY(!dialog->Timer1.isActive());
        const int before = dialog->redrawCount();
        dialog->metody->button(1)->click();
        dialog->metody->button(3)->click();
        dialog->metody->button(2)->click();
        QCOMPARE(dialog->redrawCount(), before);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->redrawCount(), before + 1, 2000);
        QTest::qWait(400);
        QCOMPARE(dialog->redrawCount(), before + 1);
        QCOMPARE(int(settings.conversion.metoda), 2);
    }

    void negationGreysOutItsSliderAndKeepsTheValue()
    {
        open();
        dialog->TrackBar_green->setValue(77);
        dialog->CheckBox_neggreen->click();
        QVERIFY(settings.conversion.negG);
        QVERIFY(!dialog->TrackBar_green->isEnabled() && !dialog->Label_gp->isEnabled());
        dialog->CheckBox_neggreen->click();
        QVERIFY(dialog->TrackBar_green->isEnabled() && dialog->Label_gp->isEnabled());
        QCOMPARE(int(settings.conversion.prahG), 77);
    }

    void previewUsesTheRuleAndItsColours()
    {
        settings.conversion.farbaLED = 0x0000FF;
        settings.conversion.farbaPozadia = 0x000000;
        settings.conversion.metoda = 2; // any channel above
        open();
        QTRY_VERIFY(!dialog->Timer1.isActive());
        const QImage& p = dialog->Image_monochrome->picture();
        QCOMPARE(p.pixelColor(5, 5), QColor(255, 0, 0));
        QCOMPARE(p.pixelColor(80, 80), QColor(255, 0, 0)); // beyond the 60 x 40 sample: white, lit
        settings.conversion.metoda = 9;
        const int before = dialog->redrawCount();
        dialog->ukazkaKonverzie();
        QCOMPARE(dialog->redrawCount(), before);
    }

    void previewFollowsEachNegationBox()
    {
        // The sample (200, 30, 30) is above no threshold of 255; with "all three above" a pixel
        // lights only when all three boxes are ticked, with "any above" as soon as one is.
        QImage sample(100, 100, QImage::Format_RGB32);
        sample.fill(QColor(200, 30, 30));
        writeSample(sample);
        settings.conversion.farbaLED = 0x00FF00;
        settings.conversion.farbaPozadia = 0x000080;
        settings.conversion.prahR = settings.conversion.prahG = settings.conversion.prahB = 255;
        const QColor led(0, 255, 0), background(128, 0, 0);
        struct Case {
            int metoda;
            bool red, green, blue;
            QColor expected;
        };
        const Case cases[] = {
            {2, false, false, false, background}, {2, true, false, false, led},       {2, false, true, false, led},
            {2, false, false, true, led},         {1, true, true, false, background}, {1, true, true, true, led},
            {3, true, true, false, background},   {3, true, true, true, led},
        };
        for (const Case& c : cases) {
            settings.conversion.metoda = std::uint8_t(c.metoda);
            settings.conversion.negR = settings.conversion.negG = settings.conversion.negB = false;
            open();
            // Ticked in the dialog, as the user does it.
            if (c.red)
                dialog->CheckBox_negred->click();
            if (c.green)
                dialog->CheckBox_neggreen->click();
            if (c.blue)
                dialog->CheckBox_negblue->click();
            QTRY_VERIFY(!dialog->Timer1.isActive());
            const QString what = QString("method %1 boxes %2%3%4").arg(c.metoda).arg(c.red).arg(c.green).arg(c.blue);
            QVERIFY2(dialog->Image_monochrome->picture().pixelColor(50, 50) == c.expected, qPrintable(what));
            QCOMPARE(settings.conversion.negR, c.red);
            QCOMPARE(settings.conversion.negG, c.green);
            QCOMPARE(settings.conversion.negB, c.blue);
            dialog->hide();
        }
    }

    void missingSampleIsReportedAndTheDialogKeepsItsStates()
    {
        QFile::remove(dir.filePath("ukazka.jpg"));
        settings.conversion.prahR = 5;
        changed = true;
        open();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains("ukazka.jpg"), qPrintable(messages[0]));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->TrackBar_red->value(), 128);
        QVERIFY(changed);
        QVERIFY(!dialog->Timer1.isActive());
    }
};

QTEST_MAIN(FormNastavenieTest)
#include "test_formnastavenie.moc"
