// The user's data folder: the first start fills it, later starts keep the user's files, and the
// window works there from the first start.
#include "datafolder.h"
#include "errorreport.h"
#include "formnastaveniekonverzie.h"
#include "mainform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbisko;

namespace {

const QString kResources = QStringLiteral(ORBISKO_SOURCE_DIR "/resources");

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class DataFolderTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheDataHome()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QCOMPARE(userDataFolder(), QDir(home.path()).filePath("orbisko"));
    }

    void firstStartFillsTheFolderAndTheWindowWorksThere()
    {
        QTemporaryDir base;
        const QString folder = base.filePath("a/orbisko"); // parents made too
        fillDataFolder(folder, kResources);
        for (const char* name : {"nastavenia.cfg", "ukazka.jpg", "kolo.jpg", "Rotalum.mht"})
            QCOMPARE(contents(QDir(folder).filePath(name)), contents(QDir(kResources).filePath(name)));

        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
        QStringList messages;
        setMessageHook([&](const QString&, const QString& t) { messages << t; });
        {
            TMainForm f;
            f.show();
            TFormNastavenieKonverzie settings(f.settings, f.nastaveniaZmenene, f.pracovnyAdresar, &f);
            QTimer::singleShot(300, &settings, [&] { settings.close(); });
            settings.exec();
            // Settings read, and the settings dialog's sample is there.
            QCOMPARE(f.Label_pocet->text(), QString("496"));
            QVERIFY(settings.Image_farebny->hasPicture());
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        setMessageHook(nullptr);
        QDir::setCurrent(old);
    }

    void laterStartsKeepTheUsersFilesAndRefreshTheManual()
    {
        QTemporaryDir folder;
        put(folder.filePath("nastavenia.cfg"), "mine");
        put(folder.filePath("ukazka.jpg"), "my sample");
        put(folder.filePath("Rotalum.mht"), "an old manual");
        fillDataFolder(folder.path(), kResources);
        QCOMPARE(contents(folder.filePath("nastavenia.cfg")), QByteArray("mine"));
        QCOMPARE(contents(folder.filePath("ukazka.jpg")), QByteArray("my sample"));
        QCOMPARE(contents(folder.filePath("Rotalum.mht")), contents(kResources + "/Rotalum.mht"));
        QCOMPARE(contents(folder.filePath("kolo.jpg")), contents(kResources + "/kolo.jpg"));
        // No temporary files are left beside them.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 4);
    }

    void aFolderThatCannotBeMadeIsReportedByName()
    {
        QTemporaryDir base;
        put(base.filePath("plain-file"), "x");
        const QString folder = base.filePath("plain-file/orbisko");
        try {
            fillDataFolder(folder, kResources);
            QFAIL("no error");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QDir::toNativeSeparators(folder)), e.what());
        }
    }
};

QTEST_MAIN(DataFolderTest)
#include "test_datafolder.moc"
