// The helper that draws metafiles: where the programs find it, and what its system-call filter
// lets a hostile file do. (What it draws and how its failures read is in test_pictureloader.)
#include "metafileprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbisko;

class MetafileProcessTest : public QObject {
    Q_OBJECT

    static void makeHelper(const QString& path, bool executable)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            p |= QFile::ExeOwner;
        QVERIFY(f.setPermissions(p));
    }

private Q_SLOTS:
    // Beside the program first, then ../libexec/orbisko/ relative to it (as installed packages
    // have it); a file that can't be run does not count.
    void helperIsFoundBesideTheProgramThenInLibexec()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString bin = root.filePath("bin"), libexec = root.filePath("libexec/orbisko/orbisko-decoder");
        QVERIFY(QDir().mkpath(bin));
        QCOMPARE(metafile::helperPathFor(bin), QString());
        makeHelper(libexec, false);
        QCOMPARE(metafile::helperPathFor(bin), QString());
        makeHelper(libexec, true);
        QCOMPARE(metafile::helperPathFor(bin), QDir::cleanPath(libexec));
        makeHelper(bin + "/orbisko-decoder", true);
        QCOMPARE(metafile::helperPathFor(bin), QDir::cleanPath(bin + "/orbisko-decoder"));
    }

    // Under its filter the helper can read files, but not write one, start a process or a
    // program, or open a socket.
    void helperFilterRefusesWhatDrawingNeverNeeds()
    {
#if !defined(ORBISKO_HAVE_EMF) && !defined(ORBISKO_HAVE_WMF)
        QSKIP("this build has no metafile helper");
#endif
        const QString helper = metafile::helperPath();
        QVERIFY2(!helper.isEmpty(), "orbisko-decoder is not beside the test");
        QProcess p;
        p.start(helper, {"probe"});
        QVERIFY(p.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines,
                 QStringList({"write refused", "fork refused", "socket refused", "exec refused", "read allowed"}));
    }
};

QTEST_MAIN(MetafileProcessTest)
#include "test_metafileprocess.moc"
