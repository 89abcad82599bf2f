#include "datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

#ifndef ORBISKO_DATA_FROM_BIN
#define ORBISKO_DATA_FROM_BIN "../share/orbisko"
#endif

namespace orbisko {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// The whole file, or an error naming it. The starting files are small (the manual, the largest,
// is about 2 MB); anything past 64 MB is not one of them.
QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Súbor %1 sa nedá otvoriť: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    if (f.size() > 64 * 1024 * 1024)
        fail(QStringLiteral("Súbor %1 je príliš veľký.").arg(QDir::toNativeSeparators(path)));
    return f.readAll();
}

void writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        fail(QStringLiteral("Súbor %1 sa nedá zapísať: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
}

} // namespace

QString userDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .absoluteFilePath(QStringLiteral("orbisko"));
}

QString startingFilesFolder()
{
    QStringList candidates{
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(ORBISKO_DATA_FROM_BIN))};
#ifdef ORBISKO_SOURCE_RESOURCES
    candidates << QStringLiteral(ORBISKO_SOURCE_RESOURCES);
#endif
    for (const QString& c : candidates)
        if (QFileInfo::exists(QDir(c).filePath(QStringLiteral("nastavenia.cfg"))))
            return QDir::cleanPath(c);
    return {};
}

void fillDataFolder(const QString& folder, const QString& from)
{
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("Priečinok %1 sa nedá vytvoriť.").arg(QDir::toNativeSeparators(folder)));
    const QDir to(folder);
    for (const char* name : {"nastavenia.cfg", "ukazka.jpg", "kolo.jpg", "Rotalum.mht"}) {
        const QString source = QDir(from).filePath(QLatin1String(name));
        const QString target = to.filePath(QLatin1String(name));
        const bool manual = qstrcmp(name, "Rotalum.mht") == 0;
        if (from.isEmpty() || !QFileInfo::exists(source))
            continue;
        if (QFileInfo::exists(target) && !manual)
            continue; // the user's own from now on
        const QByteArray bytes = readWhole(source);
        if (manual && QFileInfo::exists(target) && QFileInfo(target).size() == bytes.size() &&
            readWhole(target) == bytes)
            continue;
        writeWhole(target, bytes);
    }
}

} // namespace orbisko
