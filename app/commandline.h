#pragma once
// The window program's own command line: answered before any window (or display) is needed.
//
//   orbisko [--data-home] [PICTURE]
//   orbisko --help | --version
#include <QString>
#include <QStringList>

namespace orbisko {

struct StartOptions {
    bool help = false;
    bool version = false;
    // Work in the user's data folder instead of the current one (the desktop entry starts it so).
    bool dataHome = false;
    QString picture; // loaded once the window is up; empty when none was given
    QString error;   // a bad command line: what is wrong, for stderr
};

// `args` without the program's name. Qt's own options (-platform, -style, ...) are taken out of the
// list by the application object before the second, full parse; the first parse, before the
// application object exists, looks only for --help and --version.
StartOptions parseStartOptions(const QStringList& args);

QString startHelpText();
QString startVersionText();

} // namespace orbisko
