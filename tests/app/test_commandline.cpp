// The window program's command line, and the version it shows.
#include "commandline.h"
#include "oprogform.h"
#include "orbisko_version.h"

#include <QtTest>

using namespace orbisko;

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void parses()
    {
        struct Case {
            QStringList args;
            bool help, version, dataHome;
            const char* picture;
            bool bad;
        };
        const Case cases[] = {
            {{}, false, false, false, "", false},
            {{"--help"}, true, false, false, "", false},
            {{"-h", "x.jpg"}, true, false, false, "x.jpg", false},
            {{"--version"}, false, true, false, "", false},
            {{"-V"}, false, true, false, "", false},
            // The desktop entry's line: "orbisko --data-home %f", with or without a file.
            {{"--data-home"}, false, false, true, "", false},
            {{"--data-home", "/home/a/b c.jpg"}, false, false, true, "/home/a/b c.jpg", false},
            {{"--", "-odd name.jpg"}, false, false, false, "-odd name.jpg", false},
            {{"--datahome"}, false, false, false, "", true},
            {{"a.jpg", "b.jpg"}, false, false, false, "a.jpg", true},
            {{"-"}, false, false, false, "-", true},
        };
        for (const Case& c : cases) {
            const StartOptions o = parseStartOptions(c.args);
            const QByteArray what = c.args.join(' ').toUtf8();
            QVERIFY2(o.help == c.help && o.version == c.version && o.dataHome == c.dataHome, what);
            QVERIFY2(o.picture == QString::fromUtf8(c.picture), what);
            QVERIFY2(o.error.isEmpty() != c.bad, what);
        }
    }

    void versionIsTheProjectsAndTheAboutWindowShowsIt()
    {
        QCOMPARE(startVersionText(), QStringLiteral("orbisko " ORBISKO_VERSION_TEXT "\n"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(ORBISKO_VERSION_TEXT).hasMatch());
        TOProgForm about;
        QVERIFY2(about.Label1->text().contains(QStringLiteral(ORBISKO_VERSION_TEXT)), qPrintable(about.Label1->text()));
        QVERIFY(about.Label1->sizeHint().width() <= about.Label1->width());
        QCOMPARE(about.windowTitle(), QString("O programe - Orbisko"));
    }
};

QTEST_MAIN(CommandLineTest)
#include "test_commandline.moc"
