// The dialog "Text na koleso" and `orbisko-cli text` make the same memory image of the same
// inputs, and the dialog says in Slovak when a text does not fit.
#include "rimtextdialog.h"

#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbisko;

class TestTextDialogCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFontDatabase::families().contains(QString::fromLatin1(kDefaultRimFont)))
            QSKIP("DejaVu Sans is not installed (fonts-dejavu-core)");
    }

    void sameImageAsTheCommandLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("rings");
        QTest::addColumn<int>("place"); // the dialog's index: outer, inner, ring
        QTest::addColumn<int>("ring");
        QTest::addColumn<int>("reading"); // 0 tops out, 1 tops in
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("points");
        QTest::addColumn<QStringList>("cliArgs");
        QTest::newRow("defaults") << "AHOJ SVET"
                                  << "" << 12 << 0 << 32 << 0 << true << 496 << QStringList{};
        QTest::newRow("two lines inner, reading in")
            << "Orbisko"
            << "jazdí" << 9 << 1 << 32 << 1 << true << 400
            << QStringList{"--second-line", "jazdí",     "--rings", "9",        "--place",
                           "inner",         "--reading", "in",      "--points", "400"};
        QTest::newRow("ring 20, normal weight, N 128")
            << "Ďakujem"
            << "" << 8 << 2 << 20 << 0 << false << 128
            << QStringList{"--rings", "8", "--place", "20", "--weight", "normal", "--points", "128"};
    }

    void sameImageAsTheCommandLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, second);
        QFETCH(int, rings);
        QFETCH(int, place);
        QFETCH(int, ring);
        QFETCH(int, reading);
        QFETCH(bool, bold);
        QFETCH(int, points);
        QFETCH(QStringList, cliArgs);

        RimTextDialog d;
        d.setWheel(points, clBlack, clRed, false);
        d.textEdit->setText(text);
        d.secondLineEdit->setText(second);
        d.ringsBox->setValue(rings);
        d.placeBox->setCurrentIndex(place);
        d.ringBox->setValue(ring);
        d.readingBox->setCurrentIndex(reading);
        d.boldBox->setChecked(bold);
        QSignalSpy spy(&d, &RimTextDialog::applied);
        QVERIFY(d.applyButton->isEnabled());
        d.applyButton->click();
        QCOMPARE(spy.count(), 1);
        const BitGrid bits = spy.at(0).at(0).value<BitGrid>();
        MemoryImage fromDialog{};
        prekonvertujNaBajty(bits, fromDialog);

        QTemporaryDir dir;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ORBISKO_CLI), QStringList{"text", text, "-o", "t.bin"} + cliArgs);
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QFile f(dir.filePath("t.bin"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray fromCli = f.readAll();
        QCOMPARE(fromCli, QByteArray(reinterpret_cast<const char*>(fromDialog.data()), int(fromDialog.size())));

        // "Uložiť…" writes the same 2048 bytes.
        d.SaveDialog = [&dir] { return dir.filePath("saved.bin"); };
        d.saveButton->click();
        QFile saved(dir.filePath("saved.bin"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), fromCli);
    }

    void saysWhenItDoesNotFit()
    {
        RimTextDialog d;
        d.setWheel(128, clBlack, clRed, false);
        d.textEdit->setText(QStringLiteral("AHOJ SVET AHOJ SVET"));
        d.ringsBox->setValue(20);
        QVERIFY(!d.grid());
        QVERIFY(!d.applyButton->isEnabled());
        QVERIFY(!d.saveButton->isEnabled());
        QVERIFY2(d.messageLabel->text().contains(QStringLiteral("na kruhu je ich len 128")),
                 qPrintable(d.messageLabel->text()));
        d.ringsBox->setValue(4);
        d.textEdit->setText(QStringLiteral("AHOJ"));
        QVERIFY(d.grid());
        QVERIFY(d.messageLabel->text().isEmpty());
        d.secondLineEdit->setText(QStringLiteral("SVET"));
        d.placeBox->setCurrentIndex(2);
        d.ringBox->setValue(6); // tops out from ring 6: 4 + 1 + 4 rings reach below ring 1
        QVERIFY(!d.grid());
        QVERIFY2(d.messageLabel->text().contains(QStringLiteral("9 kruhov")), qPrintable(d.messageLabel->text()));

        // A file that can't be written is said so, and nothing is left behind.
        d.placeBox->setCurrentIndex(0);
        QVERIFY(d.grid());
        QTemporaryDir dir;
        const QString missing = dir.filePath("no/such/folder/x.bin");
        QVERIFY(!d.saveImage(missing));
        QVERIFY(d.messageLabel->text().startsWith(QStringLiteral("Súbor ")));
        QVERIFY(!QFile::exists(missing));
    }
};

QTEST_MAIN(TestTextDialogCli)
#include "test_text_dialog_cli.moc"
