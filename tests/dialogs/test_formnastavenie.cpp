// The conversion settings dialog against a real main window, headless.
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

class FormNastavenieTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString oldCurrent;
    QStringList messages;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TFormNastavenieKonverzie> dialog;

    void writeSample(const QImage& img) { QVERIFY(img.save(dir.filePath("ukazka.jpg"), "JPG", 100)); }

    // Opens the dialog as the menu does and leaves it open (non-blocking in tests).
    void open()
    {
        messages.clear();
        dialog->show();
        QCoreApplication::processEvents();
    }
    // "Nastavenia" -> "Konverzia": the dialog is shown modally, `whileOpen` runs in it, then
    // "Zavri okno" closes it and the menu command finishes.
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
        main = std::make_unique<TMainForm>();
        main->show();
        dialog = std::make_unique<TFormNastavenieKonverzie>(*main);
        main->setWindows(nullptr, dialog.get(), nullptr);
    }
    void cleanup()
    {
        dialog.reset();
        main.reset();
    }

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
        main->prahR = 10;
        main->metoda = 2;
        main->negG = true;
        open();
        QVERIFY(messages.isEmpty());
        QVERIFY(!main->nastaveniaZmenene);
        QCOMPARE(dialog->TrackBar_red->value(), 10);
        QCOMPARE(dialog->Label_rp->text(), QString("10"));
        QCOMPARE(dialog->metody->checkedId(), 2);
        QVERIFY(dialog->CheckBox_neggreen->isChecked());
        QVERIFY(!dialog->TrackBar_green->isEnabled() && !dialog->Label_gp->isEnabled());

        const int before = dialog->redrawCount();
        dialog->TrackBar_red->setValue(200);
        QCOMPARE(dialog->redrawCount(), before + 1);
        QCOMPARE(int(main->prahR), 200);
        QCOMPARE(dialog->Label_rp->text(), QString("200"));
        QVERIFY(main->nastaveniaZmenene);
        QCOMPARE(main->StatusBar1->panelText(6), QString("R: 128"));
        dialog->hide();
        runMenu([this] { dialog->TrackBar_red->setValue(201); });
        QCOMPARE(main->StatusBar1->panelText(6), QString("R: 201"));
        QVERIFY(!main->nastaveniaZmenene);
        QVERIFY(!main->Timer1.isActive());
        QCOMPARE(main->ProgressBar1->value(), 0);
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
        QCOMPARE(int(main->metoda), 2);
    }

    void negationGreysOutItsSliderAndKeepsTheValue()
    {
        open();
        dialog->TrackBar_green->setValue(77);
        dialog->CheckBox_neggreen->click();
        QVERIFY(main->negG);
        QVERIFY(!dialog->TrackBar_green->isEnabled() && !dialog->Label_gp->isEnabled());
        dialog->CheckBox_neggreen->click();
        QVERIFY(dialog->TrackBar_green->isEnabled() && dialog->Label_gp->isEnabled());
        QCOMPARE(int(main->prahG), 77);
    }

    void previewUsesTheRuleWithoutTheNegativeSwitch()
    {
        main->farbaLED = 0x0000FF;
        main->farbaPozadia = 0x000000;
        main->CheckBox_neg->setChecked(true);
        main->metoda = 2; // any channel above
        open();
        QTRY_VERIFY(!dialog->Timer1.isActive());
        const QImage& p = dialog->Image_monochrome->picture();
        QCOMPARE(p.pixelColor(5, 5), QColor(255, 0, 0));
        QCOMPARE(p.pixelColor(80, 80), QColor(255, 0, 0));
        main->metoda = 9;
        const int before = dialog->redrawCount();
        dialog->ukazkaKonverzie();
        QCOMPARE(dialog->redrawCount(), before);
    }

    void closingWithoutAChangeConvertsNothing()
    {
        QImage pic(30, 30, QImage::Format_RGB32);
        pic.fill(Qt::green);
        pic.save(dir.filePath("p.bmp"), "BMP");
        main->nacitajObrazok(dir.filePath("p.bmp"));
        QTRY_VERIFY(!main->Timer1.isActive());
        QSignalSpy conversions(main.get(), &TMainForm::obrazokUpraveny);
        runMenu([] {});
        QVERIFY(!main->Timer1.isActive());
        runMenu([this] { dialog->TrackBar_blue->setValue(3); });
        QVERIFY(main->Timer1.isActive());
        QCOMPARE(main->ProgressBar1->value(), 50);
        QTRY_COMPARE(conversions.size(), 1);
        QCOMPARE(int(main->prahB), 3);
    }

    void missingSampleIsReportedAndTheDialogKeepsItsStates()
    {
        QFile::remove(dir.filePath("ukazka.jpg"));
        main->prahR = 5;
        main->nastaveniaZmenene = true;
        open();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains("ukazka.jpg"), qPrintable(messages[0]));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->TrackBar_red->value(), 128);
        QVERIFY(main->nastaveniaZmenene);
        QVERIFY(!dialog->Timer1.isActive());
    }
};

QTEST_MAIN(FormNastavenieTest)
#include "test_formnastavenie.moc"
