#include "qttexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <cstring>

namespace orbisko {

namespace {

struct Text {
    const char* context;
    const char* source;
    const char* slovak;
};

// What Qt 6's file and colour dialogs show and the installed translation does not have.
constexpr Text kTexts[] = {
    {"QColorDialog", "&Pick Screen Color", "&Vybrať farbu z obrazovky"},
    {"QColorDialog", "Cursor at %1, %2\nPress ESC to cancel", "Kurzor na %1, %2\nStlačte ESC pre zrušenie"},
    {"QColorDialog", "&HTML:", "&HTML:"},
    {"QAbstractFileIconProvider", "Drive", "Disková jednotka"},
    {"QAbstractFileIconProvider", "Folder", "Priečinok"},
    {"QAbstractFileIconProvider", "File", "Súbor"},
    {"QAbstractFileIconProvider", "%1 File", "Súbor %1"},
    {"QAbstractFileIconProvider", "Shortcut", "Skratka"},
};

} // namespace

QtTextsSupplement::QtTextsSupplement(const QTranslator* installed, QObject* parent)
    : QTranslator(parent), installed_(installed)
{
}

QString QtTextsSupplement::translate(const char* context, const char* sourceText, const char* disambiguation,
                                     int n) const
{
    if (!context || !sourceText)
        return {};
    if (installed_ && std::strcmp(context, "QPlatformTheme") == 0) {
        const QString t = installed_->translate("QDialogButtonBox", sourceText, disambiguation, n);
        if (!t.isEmpty())
            return t;
    }
    for (const Text& t : kTexts)
        if (std::strcmp(context, t.context) == 0 && std::strcmp(sourceText, t.source) == 0)
            return QString::fromUtf8(t.slovak);
    return {};
}

void installSlovakQtTexts(QCoreApplication& app)
{
    auto* installed = new QTranslator(&app);
    const bool found = installed->load(QLocale(QLocale::Slovak), QStringLiteral("qtbase"), QStringLiteral("_"),
                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found)
        QCoreApplication::installTranslator(installed);
    // Installed last, asked first; it answers only what it knows and passes the rest on.
    QCoreApplication::installTranslator(new QtTextsSupplement(found ? installed : nullptr, &app));
}

} // namespace orbisko
