// The main window driven through its handlers, headless.
#include "errorreport.h"
#include "crop.h"
#include "mainform.h"
#include "pipeline.h"
#include "qimageview.h"
#include "settingsfallback.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

using namespace orbisko;

namespace {

struct Recorded {
    QString caption;
    QString text;
};

QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), 90));
    return img;
}

const char* kSettings = "0\r\n255\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n496\r\n";

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

public slots:
    void openedByDesktop(const QUrl& url) { opened << url; }

private:
    QTemporaryDir dir;
    QList<Recorded> messages;
    QList<QUrl> opened;
    QString oldCurrent;

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A shown main window in the test folder; the settings file is written first when given.
    std::unique_ptr<TMainForm> start(const char* settings = kSettings)
    {
        QFile::remove(dir.filePath("nastavenia.cfg"));
        if (settings)
            writeFile("nastavenia.cfg", settings);
        messages.clear();
        auto form = std::make_unique<TMainForm>();
        form->show();
        return form;
    }

    QString picture(const QString& name, const QImage& img)
    {
        const QString path = dir.filePath(name);
        img.save(path, QFileInfo(name).suffix().toUpper() == "BMP" ? "BMP" : "JPG", 100);
        return path;
    }

    // Runs the pending two-colour conversion at once instead of waiting for the timer.
    static void settle(TMainForm& f) { QTRY_VERIFY_WITH_TIMEOUT(!f.Timer1.isActive(), 2000); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir.path());
        setMessageHook([this](const QString& c, const QString& t) { messages.append({c, t}); });
    }
    void cleanupTestCase()
    {
        setMessageHook(nullptr);
        QDir::setCurrent(oldCurrent);
    }

    void manualOpensFromTheCurrentFolderOnlyWhenItIsThere()
    {
        auto f = start();
        QDesktopServices::setUrlHandler("file", this, "openedByDesktop");
        opened.clear();
        f->NavodClick();
        QVERIFY(opened.isEmpty());
        QVERIFY(messages.isEmpty());
        writeFile("Rotalum.mht", "MIME-Version: 1.0\r\n");
        f->NavodClick();
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(dir.filePath("Rotalum.mht"))}));
        QFile::remove(dir.filePath("Rotalum.mht"));
        QDesktopServices::unsetUrlHandler("file");
    }

    void startWithSettings()
    {
        auto f = start();
        QTest::qWait(20);
        QVERIFY(messages.isEmpty());
        QCOMPARE(f->windowTitle(), QString("Konverzia obrázkov na Rotalum"));
        QCOMPARE(f->centralWidget()->size(), QSize(1015, 624));
        QCOMPARE(f->settings.conversion.farbaLED, TColor(255));
        QCOMPARE(f->Label_pocet->text(), QString("496"));
        QCOMPARE(f->settings.bodyNaKruznicu, 496);
        QVERIFY(f->CheckBox_zacvykres->isChecked());
        QCOMPARE(f->StatusBar1->panelText(6), QString("R: 128"));
        QCOMPARE(f->StatusBar1->panelText(9), QString("Metóda: dvojzložková"));
        QCOMPARE(f->Image_LED->picture().pixelColor(12, 12), QColor(255, 0, 0));
        QCOMPARE(f->Image_bike->picture().pixelColor(100, 100), QColor(0, 0, 0));
        QCOMPARE(f->Image_bike->picture().pixelColor(0, 0), QColor(255, 255, 255));
        QCOMPARE(f->Panel1->colour(), TColor(0));
        QCOMPARE(int(f->stredX), 133);
        QCOMPARE(f->Image1->picture().pixelColor(133 + 38, 133), QColor(255, 0, 0));
        // Before a picture only four working controls are on.
        QVERIFY(f->Button_Led->isEnabled() && f->Button_pozadie->isEnabled() && f->Button_prec->isEnabled() &&
                f->Button_jednotky->isEnabled());
        QVERIFY(!f->Button_konverzia->isEnabled() && !f->RadioButton_vyrez->isEnabled() && !f->TrackBar1->isEnabled() &&
                !f->Button_zvacs->isEnabled());
        QVERIFY(f->ScrollBar1->isHidden() && f->ScrollBar2->isHidden());
    }

    void startWithoutSettingsReportsOnceAndShowsEmptyViews()
    {
        auto f = start(nullptr);
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QString("Orbisko"));
        QVERIFY(messages[0].text.contains("nastavenia.cfg"));
        QVERIFY(!f->Image_LED->hasPicture() && !f->Image_bike->hasPicture() && !f->Image_vyrez->hasPicture());
        QCOMPARE(f->Label_pocet->text(), QString("počet"));
        QCOMPARE(f->settings.bodyNaKruznicu, 0);
        QCOMPARE(f->StatusBar1->panelText(6), QString("R:"));
        QCOMPARE(f->StatusBar1->panelText(9), QString("Metóda:"));
        QCOMPARE(f->Panel1->colour(), clRed);
        QVERIFY(!f->Image1->hasPicture());
        // Closing writes a file, but not the zeros the run was left with: those would give an
        // all-black window at every later start. Unchanged values get the starting settings.
        f->close();
        QFile written(dir.filePath("nastavenia.cfg"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray(kSettings));
    }

    void aRunAfterABadSettingsFileSavesItsOwnChangesTheGoodLinesAndStartingValues()
    {
        struct Case {
            const char* name;
            const char* file; // nullptr: no file
            std::function<void(TMainForm&)> change;
            const char* saved;
        };
        const Case cases[] = {
            {"missing file, LED colour and points changed", nullptr,
             [](TMainForm& f) {
                 f.settings.conversion.farbaLED = 0x00FF00;
                 f.TrackBar2->setValue(300);
             },
             "0\r\n65280\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n300\r\n"},
            // The two good lines of the old file stay; the rest is the starting settings.
            {"bad third line", "5\r\n6\r\nabc\r\n", [](TMainForm&) {},
             "5\r\n6\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n496\r\n"},
            // A value set back to what the failed read left (black) counts as unchanged.
            {"short file, threshold changed", "0\r\n255\r\n", [](TMainForm& f) { f.settings.conversion.prahG = 7; },
             "0\r\n255\r\n128\r\n7\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n496\r\n"},
        };
        for (const Case& c : cases) {
            auto f = start(c.file);
            QTRY_COMPARE(messages.size(), 1);
            c.change(*f);
            f->close();
            QFile written(dir.filePath("nastavenia.cfg"));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY2(written.readAll() == QByteArray(c.saved), c.name);
        }
    }

    void startingSettingsAreTheInstalledFile()
    {
        SettingsValues fromFile;
        loadSettingsFile(std::filesystem::path(ORBISKO_SOURCE_DIR "/resources"), fromFile);
        std::ostringstream a, b;
        writeSettings(a, fromFile);
        writeSettings(b, startingSettings());
        QCOMPARE(QByteArray::fromStdString(b.str()), QByteArray::fromStdString(a.str()));
    }

    void fitModeFrameLineRunsAboveTheFirstRadioButton()
    {
        auto f = start();
        QCOMPARE(f->RadioButton_vyrez->geometry(), QRect(856, 24, 105, 17));
        QCOMPARE(f->RadioGroup1->geometry(), QRect(848, 8, 161, 65));
        // Right of the caption and of the radio buttons a column crosses only the frame's top and
        // bottom lines; the top one must lie above the radio button.
        const QImage client = f->centralWidget()->grab().toImage();
        const QRgb face = client.pixel(1000, 12);
        int line = -1;
        for (int y = 8; y < 73 && line < 0; ++y)
            if (client.pixel(1000, y) != face)
                line = y;
        QVERIFY2(line >= 8 && line < 24, qPrintable(QString::number(line)));
    }

    void keysAndMnemonicsReachTheMenuCommands()
    {
        auto f = start();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        // The captions read as before; the '&' only marks the Alt key.
        const QList<QPair<QAction*, QString>> captions = {{f->Subor1->menuAction(), "Obrázok"},
                                                          {f->Vloobrzok1, "Vložiť obrázok"},
                                                          {f->Ukoniprogram1, "Ukončiť program"},
                                                          {f->Nastavenia1->menuAction(), "Nastavenia"},
                                                          {f->Konverzia1, "Konverzia"},
                                                          {f->Pomoc1->menuAction(), "Pomoc"},
                                                          {f->Navod, "Návod"},
                                                          {f->OPrograme, "O Programe"}};
        QSet<QChar> menuKeys;
        for (const auto& [action, text] : captions) {
            QCOMPARE(QString(action->text()).remove(QLatin1Char('&')), text);
            QVERIFY2(action->text().contains(QLatin1Char('&')), qPrintable(text));
        }
        for (QMenu* m : {f->Subor1, f->Nastavenia1, f->Pomoc1}) {
            const int at = m->title().indexOf(QLatin1Char('&'));
            QVERIFY2(!menuKeys.contains(m->title()[at + 1].toLower()), qPrintable(m->title()));
            menuKeys.insert(m->title()[at + 1].toLower());
        }

        int chosen = 0;
        f->OpenDialog1 = [&] {
            ++chosen;
            return QString();
        };
        QTest::keyClick(f.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(chosen, 1);

        QDesktopServices::setUrlHandler("file", this, "openedByDesktop");
        opened.clear();
        writeFile("Rotalum.mht", "MIME-Version: 1.0\r\n");
        QTest::keyClick(f.get(), Qt::Key_F1);
        QCOMPARE(opened.size(), 1);
        QFile::remove(dir.filePath("Rotalum.mht"));
        QDesktopServices::unsetUrlHandler("file");

        // Ctrl+Q takes the path of "Ukončiť program": the window closes and the settings are written.
        QSignalSpy quit(f->Ukoniprogram1, &QAction::triggered);
        f->TrackBar2->setValue(301);
        QTest::keyClick(f.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.size(), 1);
        QVERIFY(!f->isVisible());
        QFile written(dir.filePath("nastavenia.cfg"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().endsWith("TRUE\r\n301\r\n"));
    }

    void badLineKeepsTheEarlierValuesAndTheTrackBarClamps()
    {
        auto f = start("5\r\n6\r\n300\r\n-1\r\n7\r\n1\r\ntrue\r\nyes\r\n");
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY(messages[0].text.contains("'yes'"));
        QCOMPARE(int(f->settings.conversion.prahR), 44);
        QCOMPARE(int(f->settings.conversion.prahG), 255);
        QVERIFY(f->settings.conversion.negR);
        QVERIFY(!f->settings.conversion.negG);

        auto g = start("0\r\n255\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\n100\r\n");
        QCOMPARE(g->TrackBar2->value(), 128);
        QCOMPARE(g->Label_pocet->text(), QString("128"));
        auto h = start("0\r\n255\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\n900\r\n");
        QCOMPARE(h->TrackBar2->value(), 512);
    }

    void bothWaysOfClosingWriteTheSettings()
    {
        for (bool viaMenu : {true, false}) {
            auto f = start();
            f->TrackBar2->setValue(300);
            if (viaMenu)
                f->Ukoniprogram1->trigger();
            else
                f->close();
            QFile written(dir.filePath("nastavenia.cfg"));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY2(written.readAll().endsWith("TRUE\r\n300\r\n"), viaMenu ? "menu" : "close box");
        }
    }

    void progressBarSitsInPanelElevenLessFifteenPixels()
    {
        auto f = start();
        f->showMinimized();
        f->showNormal();
        QCoreApplication::processEvents();
        f->StatusBar1->repaint();
        // Panel 11 starts after panels 0..10 (690 pixels) and, as the last one, runs to the bar's end.
        QCOMPARE(f->StatusBar1->panelRect(11), QRect(690, 2, 323, 17));
        QCOMPARE(f->ProgressBar1->geometry(), QRect(690, 2, 308, 17));
        QCOMPARE(f->ProgressBar1->parentWidget(), static_cast<QWidget*>(f->StatusBar1));
    }

    void openDialogOffersItsEntries()
    {
        const QStringList f = TMainForm::openDialogFilters();
        QCOMPARE(f.size(), 8);
        QCOMPARE(f[0], QString("All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf) (*.jpg *.jpeg *.bmp *.ico *.emf *.wmf)"));
        QCOMPARE(f[2], QString("JPEG Image File (*.jpeg) (*.jpeg)"));
        QCOMPARE(f[6], QString("Metafiles (*.wmf) (*.wmf)"));
        QCOMPARE(f[7], QString("PNG and GIF Images (*.png;*.gif) (*.png *.gif)"));
    }

    void disableControlLeavesTheAlwaysUsableOnes()
    {
        auto f = start();
        f->DisableControl(true);
        f->DisableControl(false);
        QVERIFY(!f->Button_Led->isEnabled() && !f->TrackBar1->isEnabled() && !f->Button_jednotky->isEnabled());
        QVERIFY(f->TrackBar2->isEnabled() && f->CheckBox_zacvykres->isEnabled());
        QVERIFY(f->Vloobrzok1->isEnabled() && f->Konverzia1->isEnabled());
    }

    void colourBeforeAnyPictureRecoloursAndConvertsNothing()
    {
        auto f = start();
        f->ColorDialog1 = [](TColor) { return std::optional<TColor>(0x00FF00); };
        f->Button_pozadieClick();
        QCOMPARE(f->settings.conversion.farbaPozadia, TColor(0x00FF00));
        QCOMPARE(f->Image_pozadie->picture().pixelColor(3, 3), QColor(0, 255, 0));
        QCOMPARE(f->Image_bike->picture().pixelColor(5, 5), QColor(0, 255, 0));
        QCOMPARE(f->Image_bike->picture().pixelColor(265, 265), QColor(255, 255, 255));
        QCOMPARE(f->Panel2->colour(), TColor(0x00FF00));
        QVERIFY(!f->Timer1.isActive());

        f->ColorDialog1 = [](TColor) { return std::nullopt; };
        f->Button_LedClick();
        QCOMPARE(f->settings.conversion.farbaLED, TColor(255));
    }

    void loadShowsThePictureAndSetsUpTheWindow()
    {
        auto f = start();
        QSignalSpy conversions(f.get(), &TMainForm::pictureConverted);
        f->Image1MouseDown(Qt::LeftButton, 10, 20);
        f->loadPictureFile(picture("kolo.bmp", gradient(523, 100)));
        QCOMPARE(f->StatusBar1->panelText(0), QString("Súbor>>  kolo.bmp"));
        QVERIFY(f->obrazokVlozeny);
        QVERIFY(f->ScrollBar1->isVisible() && f->ScrollBar1->isEnabled());
        QCOMPARE(f->ScrollBar1->maximum(), 1);
        QVERIFY(f->ScrollBar2->isHidden());
        QCOMPARE(int(f->stredX), 133);
        QCOMPARE(f->Label_stred_x->text(), QString("x = 0"));
        QCOMPARE(f->ProgressBar1->value(), 50);
        QVERIFY(f->Timer1.isActive());
        settle(*f);
        QCOMPARE(conversions.size(), 1);
        QVERIFY(f->Button_konverzia->isEnabled() && f->TrackBar1->isEnabled() && f->Button_zvacs->isEnabled());
        // At position 1 the view shows columns 1 to 522.
        f->ScrollBar1->setValue(1);
        QCOMPARE(f->Image_origin->picture().pixel(0, 0), f->zdrojovyObrazok.pixel(1, 0));

        f->loadPictureFile(picture("exact.bmp", gradient(522, 522)));
        QVERIFY(f->ScrollBar1->isHidden() && !f->ScrollBar1->isEnabled());
        QCOMPARE(f->ScrollBar1->value(), 0);
    }

    void badFilesLeaveTheEarlierPictureAlone()
    {
        auto f = start();
        f->loadPictureFile(picture("good.bmp", gradient(600, 40)));
        settle(*f);
        f->ScrollBar1->setValue(7);
        f->Image1MouseDown(Qt::LeftButton, 40, 50);
        const QImage before = f->Image_origin->picture();
        writeFile("png.jpg", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
        writeFile("broken.bmp", QByteArray("BM\x10\x00", 4));
        for (const QString name : {"missing.jpg", "png.jpg", "broken.bmp", "notes.txt"}) {
            messages.clear();
            guarded([&] { f->loadPictureFile(dir.filePath(name)); });
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].caption, QString("Orbisko"));
            QVERIFY2(messages[0].text.contains(name), qPrintable(messages[0].text));
            QCOMPARE(f->StatusBar1->panelText(0), QString("Súbor>>  good.bmp"));
            QCOMPARE(f->zdrojovyObrazok.width(), 600);
            QCOMPARE(f->ScrollBar1->value(), 7);
            QCOMPARE(f->Image_origin->picture(), before);
            QCOMPARE(int(f->stredX), 40);
            QCOMPARE(f->ProgressBar1->value(), 0);
        }
    }

    void twoTriggersWithinOneIntervalConvertOnce()
    {
        auto f = start();
        f->loadPictureFile(picture("a.bmp", gradient(50, 50)));
        settle(*f);
        QSignalSpy conversions(f.get(), &TMainForm::pictureConverted);
        f->CheckBox_neg->click();
        f->CheckBox_neg->setEnabled(true);
        f->CheckBox_neg->click();
        QCOMPARE(f->ProgressBar1->value(), 30);
        settle(*f);
        QCOMPARE(conversions.size(), 1);
    }

    void convertingWithoutASourceShowsTheMessage()
    {
        auto f = start();
        f->upravObrazok();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QString("Nevložili ste obrázok na spracovanie! Obrázok vložíte v hlavnom menu v "
                                           "položke \"Obrázok\" a \"Vložiť obrázok\"."));
        QCOMPARE(f->ProgressBar1->value(), 0);
        QVERIFY(f->nastaveniaZmenene);

        // The crop mode before any crop.
        f->loadPictureFile(picture("b.bmp", gradient(50, 50)));
        settle(*f);
        const QImage view = f->Image_vyrez->picture();
        f->RadioButton_vyrez->click();
        messages.clear();
        f->upravObrazok();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(f->Image_vyrez->picture(), view);
    }

    void cropFromADragInEitherDirection()
    {
        for (bool backwards : {false, true}) {
            auto f = start();
            f->loadPictureFile(picture("c.bmp", gradient(300, 200)));
            settle(*f);
            f->RadioButton_vyrez->click();
            QPoint a(10, 20), b(110, 70);
            if (backwards)
                std::swap(a, b);
            f->Image_originMouseDown(Qt::LeftButton, a.x(), a.y());
            QVERIFY(f->selection.vyberAktivny);
            f->Image_originMouseMove(b.x(), b.y());
            int bandPixels = 0;
            for (int y = 20; y < 70; ++y)
                bandPixels += f->Image_origin->picture().pixelColor(backwards ? 10 : 9, y) == QColor(255, 0, 0);
            QVERIFY2(bandPixels > 20, "the dashed band runs down the left edge");
            QCOMPARE(f->StatusBar1->panelText(3), QString("x: %1").arg(b.x()));
            f->Image_originMouseUp(Qt::LeftButton, b.x(), b.y());
            QVERIFY(f->selection.vyrezHotovy);
            QVERIFY(f->vyrezObrazok.has_value());
            QCOMPARE(f->vyrezObrazok->width(), 97);
            QCOMPARE(f->vyrezObrazok->height(), 47);
            settle(*f);
            // The two-colour view holds the crop as it shows it: stretched over 266 x 266.
            QCOMPARE(f->Image_vyrez->picture(),
                     toQImage(twoColourView(f->vyrezObrazok->view(), f->settings.conversion, false)));
        }
    }

    void rightClickCancelsAndStretchPressStartsNoDrag()
    {
        auto f = start();
        f->loadPictureFile(picture("d.bmp", gradient(300, 200)));
        settle(*f);
        f->RadioButton_vyrez->click();
        f->Image_originMouseDown(Qt::LeftButton, 10, 10);
        f->Image_originMouseMove(80, 80);
        f->Image_originMouseUp(Qt::LeftButton, 80, 80);
        settle(*f);
        QVERIFY(f->selection.vyrezHotovy);
        f->Image_originMouseDown(Qt::LeftButton, 20, 20);
        f->Image_originMouseMove(90, 90);
        f->Image_originMouseDown(Qt::RightButton, 90, 90);
        QVERIFY(!f->selection.vyberAktivny);
        QVERIFY(!f->selection.vyrezHotovy);
        QCOMPARE(f->Image_origin->picture().pixel(19, 50), f->zdrojovyObrazok.pixel(19, 50));
        f->Image_originMouseUp(Qt::LeftButton, 90, 90);
        QVERIFY(!f->selection.vyrezHotovy);
        QVERIFY(!f->Timer1.isActive());

        // A press and release at one point is too small to copy: the earlier crop state stays.
        f->Image_originMouseDown(Qt::LeftButton, 30, 30);
        f->Image_originMouseUp(Qt::LeftButton, 30, 30);
        QVERIFY(!f->selection.vyrezHotovy);

        // A drag past the view's edge is held at the edge of the picture shown.
        f->Image_originMouseDown(Qt::LeftButton, 250, 150);
        f->Image_originMouseMove(-40, 900);
        QCOMPARE(int(f->selection.vyberX1), 0);
        QCOMPARE(int(f->selection.vyberY1), 199);
        QCOMPARE(f->StatusBar1->panelText(3), QString("x: -40"));
        f->Image_originMouseUp(Qt::LeftButton, -40, 900);
        QCOMPARE(f->vyrezObrazok->width(), 247);
        QCOMPARE(f->vyrezObrazok->height(), 46);

        f->RadioButton_stretch->click();
        f->Image_originMouseDown(Qt::LeftButton, 5, 5);
        QVERIFY(!f->selection.vyberAktivny);
        QVERIFY(!f->selection.vyrezHotovy);
    }

    void centreLabelsAndOverlayFollowPresses()
    {
        auto f = start();
        const struct {
            int x, y;
            const char *lx, *ly;
        } cases[] = {{0, 0, "x = -133", "y = 133"}, {265, 265, "x = 132", "y = -132"}, {133, 133, "x = 0", "y = 0"}};
        for (const auto& c : cases) {
            f->Image1MouseDown(Qt::MiddleButton, c.x, c.y);
            QCOMPARE(f->Label_stred_x->text(), QString(c.lx));
            QCOMPARE(f->Label_stred_y->text(), QString(c.ly));
        }
        f->Image1MouseDown(Qt::LeftButton, 3, 260);
        f->Image1MouseDown(Qt::RightButton, 200, 100);
        f->TrackBar1->setEnabled(true);
        f->TrackBar1->setValue(20);
        // Only the figure at (200, 100) with radius 20 is left.
        const QImage& overlay = f->Image1->picture();
        int red = 0;
        for (int y = 0; y < 266; ++y)
            for (int x = 0; x < 266; ++x)
                if (overlay.pixelColor(x, y) == QColor(255, 0, 0)) {
                    ++red;
                    const double d = std::hypot(x - 200, y - 100);
                    QVERIFY2(std::abs(d - 23) < 1.5 || std::abs(d - 116) < 1.5 ||
                                 (x == 200 && std::abs(y - 100) <= 10) || (y == 100 && std::abs(x - 200) <= 10),
                             qPrintable(QString("stray red pixel at %1,%2").arg(x).arg(y)));
                }
        QVERIFY(red > 100);
    }

    // The window's memory image, wheel preview and two-colour view are what core makes of the same
    // picture, settings, centre, radius and crop: the window adds nothing and drops nothing on the
    // way (the centre is off the middle and its x differs from its y, the radius is not the
    // default).
    void conversionIsCoresForTheSameInputs_data()
    {
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<int>("radius");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QRect>("drag"); // from its top-left to its bottom-right corner; null: no crop
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("scroll");
        QTest::newRow("off the middle") << QPoint(150, 90) << 20 << false << QRect() << QSize(300, 200) << QPoint();
        QTest::newRow("near a corner, negative")
            << QPoint(40, 200) << 12 << true << QRect() << QSize(300, 200) << QPoint();
        QTest::newRow("crop dragged backwards")
            << QPoint(100, 150) << 50 << false << QRect(QPoint(30, 40), QPoint(250, 180)) << QSize(300, 200)
            << QPoint();
        // The crop comes from the part of the picture the scrolled view shows.
        QTest::newRow("crop of a scrolled picture")
            << QPoint(70, 190) << 3 << false << QRect(QPoint(5, 300), QPoint(480, 510)) << QSize(700, 600)
            << QPoint(150, 61);
    }
    void conversionIsCoresForTheSameInputs()
    {
        QFETCH(QPoint, centre);
        QFETCH(int, radius);
        QFETCH(bool, negative);
        QFETCH(QRect, drag);
        QFETCH(QSize, size);
        QFETCH(QPoint, scroll);
        auto f = start();
        // Different along x and y, so that a centre taken the other way round samples elsewhere.
        QImage img(size, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb((x * 37) % 256, (y * 11 + x) % 256, ((x / 9) * (y / 7) * 13) % 256));
        f->loadPictureFile(picture("core.bmp", img));
        settle(*f);
        f->ScrollBar1->setValue(scroll.x());
        f->ScrollBar2->setValue(scroll.y());
        if (!drag.isNull()) {
            f->RadioButton_vyrez->click();
            f->Image_originMouseDown(Qt::LeftButton, drag.right(), drag.bottom());
            f->Image_originMouseMove(drag.left(), drag.top());
            f->Image_originMouseUp(Qt::LeftButton, drag.left(), drag.top());
            settle(*f);
        }
        if (negative) {
            f->CheckBox_neg->click();
            settle(*f);
        }
        f->Image1MouseDown(Qt::LeftButton, centre.x(), centre.y());
        f->TrackBar1->setValue(radius);
        f->Button_konverziaClick();

        // The settings file of start(): background 0, LED 255, thresholds 128, method 0, no
        // negation, marker on, 496 points.
        SettingsValues expectedSettings;
        expectedSettings.conversion.farbaLED = 255;
        expectedSettings.conversion.prahR = expectedSettings.conversion.prahG = expectedSettings.conversion.prahB = 128;
        expectedSettings.zaciatokVykreslovania = true;
        expectedSettings.bodyNaKruznicu = 496;
        std::optional<Bitmap> crop;
        if (!drag.isNull()) {
            const auto g = cropGeometry(drag.right(), drag.bottom(), drag.left(), drag.top());
            QVERIFY(g);
            const QImage shown =
                img.copy(scroll.x(), scroll.y(), std::min(size.width(), 522), std::min(size.height(), 522));
            crop = takeCrop(constViewOf(shown), *g);
        }
        const ImageView source = crop ? crop->view() : constViewOf(img);
        BitGrid bity{};
        MemoryImage bajty{};
        Bitmap preview;
        convertSourceToWheel(source, negative, WheelGeometry{centre.x(), centre.y(), radius}, expectedSettings, bity,
                             bajty, preview);
        QVERIFY(f->device.bajty == bajty);
        QCOMPARE(f->Image_bike->picture(), toQImage(preview));
        QCOMPARE(f->Image_vyrez->picture(), toQImage(twoColourView(source, expectedSettings.conversion, negative)));
    }

    // An error that leaves a handler reached through its control ends up in the box captioned
    // "Orbisko" with the error's own text, and the window goes on.
    void errorsLeavingHandlersAreShownInTheOrbiskoBox()
    {
        auto f = start();
        writeFile("broken.bmp", QByteArray("BM\x10\x00", 4));
        struct Case {
            const char* what;
            std::function<void()> arrange;
            std::function<void()> act;
            QString text; // contained in the box's text
        };
        const QString broken = dir.filePath("broken.bmp");
        const Case cases[] = {
            {"picture that does not load", [&] { f->OpenDialog1 = [broken] { return broken; }; },
             [&] { f->Vloobrzok1->trigger(); }, QStringLiteral("broken.bmp")},
            {"colour dialog failing",
             [&] {
                 f->ColorDialog1 = [](TColor) -> std::optional<TColor> {
                     throw std::runtime_error("farba sa nedá vybrať");
                 };
             },
             [&] { f->Button_Led->click(); }, QStringLiteral("farba sa nedá vybrať")},
            {"something other than an error", [&] { f->OpenDialog1 = []() -> QString { throw 42; }; },
             [&] { f->Vloobrzok1->trigger(); }, QStringLiteral("Neznáma chyba")},
        };
        for (const Case& c : cases) {
            messages.clear();
            c.arrange();
            c.act();
            QVERIFY2(messages.size() == 1, c.what);
            QCOMPARE(messages[0].caption, QString("Orbisko"));
            QVERIFY2(messages[0].text.contains(c.text), qPrintable(messages[0].text));
        }
        QVERIFY(f->isVisible());
        QVERIFY(!f->obrazokVlozeny);
    }

    void convertAndReadBackDrawTheSameWheel()
    {
        auto f = start();
        f->loadPictureFile(picture("e.bmp", gradient(200, 200)));
        settle(*f);
        f->Button_konverziaClick();
        QVERIFY(f->Button_konverzia->isEnabled());
        QCOMPARE(f->ProgressBar1->value(), 100);
        const QImage converted = f->Image_bike->picture();
        f->device.precitaneBajty = {};
        std::copy(f->device.bajty.begin(), f->device.bajty.end(), f->device.precitaneBajty.begin());
        f->Image_bike->clear();
        f->device.citanieHotove = true;
        f->drawReadBackWheel();
        QCOMPARE(f->Image_bike->picture(), converted);
        QVERIFY(!f->device.citanieHotove);
        QVERIFY(f->Button_konverzia->isEnabled());
    }
};

QTEST_MAIN(MainFormTest)
#include "test_mainform.moc"
