// Start-up: the application object, then the main window (shown at once, so its show sequence runs
// before the other windows exist), then the transfer dialog, the settings dialog and the About
// window, then the message loop until the main window closes.
#include "errorreport.h"
#include "formlayout.h"
#include "mainform.h"

#include "formzvacs.h"
#include "formnastaveniekonverzie.h"
#include "oprogform.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace orbisko;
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
    Q_INIT_RESOURCE(orbisko);
    // Qt's own dialogs (open file, colour) speak Slovak too, where the translation is installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Slovak), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orbisko.png")));

    TMainForm mainForm;
    centreOnScreen(&mainForm); // in the middle of the screen when first shown
    mainForm.show();

    TFormZvacs formZvacs(mainForm.device, &mainForm);
    TFormNastavenieKonverzie formNastavenie(mainForm.settings, mainForm.nastaveniaZmenene, mainForm.pracovnyAdresar,
                                            &mainForm);
    TOProgForm formOProg(&mainForm);
    mainForm.setWindows(&formZvacs, &formNastavenie, &formOProg);
    return app.exec();
}
