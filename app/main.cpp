// Start-up: the command line (--help and --version answer without a window), the working folder,
// the application object, then the main window (shown at once, so its show sequence runs before
// the other windows exist), then the transfer dialog, the settings dialog and the About window,
// then the message loop until the main window closes.
#include "commandline.h"
#include "datafolder.h"
#include "errorreport.h"
#include "formlayout.h"
#include "mainform.h"
#include "qttexts.h"

#include "formzvacs.h"
#include "formnastaveniekonverzie.h"
#include "oprogform.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

QStringList arguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace orbisko;
    // Help and version come before anything that needs a display.
    {
        const StartOptions early = parseStartOptions(arguments(argc, argv));
        if (early.help || early.version) {
            std::fputs((early.help ? startHelpText() : startVersionText()).toLocal8Bit().constData(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fputs("orbisko: there is no display to show the window on (DISPLAY is not set).\n"
                   "Run it in a virtual X server instead, for example:\n"
                   "    xvfb-run -a -s \"-screen 0 1280x800x24\" scripts/run\n",
                   stderr);
        return 1;
    }
#endif
    OrbiskoApplication app(argc, argv);
    // The application object has taken Qt's own options (-platform, -style, ...) out of argv.
    const StartOptions options = parseStartOptions(arguments(argc, argv));
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "orbisko: %s\n`orbisko --help` lists the options.\n", qPrintable(options.error));
        return 2;
    }
    Q_INIT_RESOURCE(orbisko);
    // Qt's own dialogs (open file, colour) speak Slovak too: their texts, and the file types and
    // dates of the file dialog, which follow the default locale rather than the translation.
    QLocale::setDefault(QLocale(QLocale::Slovak, QLocale::Slovakia));
    installSlovakQtTexts(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orbisko.png")));

    // A picture named on the command line is taken from where the user stands, before the working
    // folder may change.
    const QString picture = options.picture.isEmpty() ? QString() : QFileInfo(options.picture).absoluteFilePath();
    // From the menu (--data-home) Orbisko works in the user's data folder, filled on the first
    // start; from a terminal it works in the current folder.
    QString dataError;
    if (options.dataHome) {
        const QString folder = userDataFolder();
        try {
            fillDataFolder(folder, startingFilesFolder());
        } catch (const std::exception& e) {
            dataError = QString::fromUtf8(e.what());
        }
        if (!QDir::setCurrent(folder) && dataError.isEmpty())
            dataError = QStringLiteral("Priečinok %1 sa nedá otvoriť.").arg(QDir::toNativeSeparators(folder));
    }
    if (!dataError.isEmpty())
        showErrorReport(dataError);

    TMainForm mainForm;
    centreOnScreen(&mainForm); // in the middle of the screen when first shown
    mainForm.show();

    TFormZvacs formZvacs(mainForm.device, &mainForm);
    TFormNastavenieKonverzie formNastavenie(mainForm.settings, mainForm.nastaveniaZmenene, mainForm.pracovnyAdresar,
                                            &mainForm);
    TOProgForm formOProg(&mainForm);
    mainForm.setWindows(&formZvacs, &formNastavenie, &formOProg);
    if (!picture.isEmpty())
        QTimer::singleShot(0, &mainForm, [&mainForm, picture] { guarded([&] { mainForm.loadPictureFile(picture); }); });
    return app.exec();
}
