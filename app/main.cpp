// Start-up: the application object, then the main window (shown at once, so its show sequence runs
// before the other windows exist), then the transfer dialog, the settings dialog and the About
// window, then the message loop until the main window closes.
#include "errorreport.h"
#include "mainform.h"

#if __has_include("formzvacs.h")
#include "formzvacs.h"
#define ORBISKO_HAVE_ZVACS 1
#endif
#if __has_include("formnastaveniekonverzie.h")
#include "formnastaveniekonverzie.h"
#define ORBISKO_HAVE_NASTAVENIE 1
#endif
#if __has_include("oprogform.h")
#include "oprogform.h"
#define ORBISKO_HAVE_OPROG 1
#endif

#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace orbisko;
#ifdef Q_OS_UNIX
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fputs("orbisko: there is no display to show the window on (DISPLAY is not set).\n"
                   "Run it in a virtual X server instead, for example:\n"
                   "    xvfb-run -a -s \"-screen 0 1280x800x24\" scripts/run\n",
                   stderr);
        return 1;
    }
#endif
    OrbiskoApplication app(argc, argv);

    TMainForm mainForm;
    // Placed in the middle of the screen when first shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        mainForm.move(area.center() - QPoint(mainForm.width() / 2, mainForm.height() / 2));
    }
    mainForm.show();

    TFormZvacs* zvacs = nullptr;
    TFormNastavenieKonverzie* nastavenie = nullptr;
    TOProgForm* oprog = nullptr;
#ifdef ORBISKO_HAVE_ZVACS
    TFormZvacs formZvacs(mainForm.zariadenie, &mainForm);
    zvacs = &formZvacs;
#endif
#ifdef ORBISKO_HAVE_NASTAVENIE
    TFormNastavenieKonverzie formNastavenie(mainForm, &mainForm);
    nastavenie = &formNastavenie;
#endif
#ifdef ORBISKO_HAVE_OPROG
    TOProgForm formOProg(&mainForm);
    oprog = &formOProg;
#endif
    mainForm.setWindows(zvacs, nastavenie, oprog);
    return app.exec();
}
