#include "commandline.h"

#include "orbisko_version.h"

namespace orbisko {

StartOptions parseStartOptions(const QStringList& args)
{
    StartOptions o;
    bool onlyFiles = false;
    for (const QString& a : args) {
        if (!onlyFiles && a == QLatin1String("--")) {
            onlyFiles = true;
        } else if (!onlyFiles && (a == QLatin1String("-h") || a == QLatin1String("--help"))) {
            o.help = true;
        } else if (!onlyFiles && (a == QLatin1String("-V") || a == QLatin1String("--version"))) {
            o.version = true;
        } else if (!onlyFiles && a == QLatin1String("--data-home")) {
            o.dataHome = true;
        } else if (!onlyFiles && a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            if (o.error.isEmpty())
                o.error = QStringLiteral("unknown option '%1'").arg(a);
        } else if (o.picture.isEmpty()) {
            o.picture = a;
        } else if (o.error.isEmpty()) {
            o.error = QStringLiteral("one picture at a time ('%1' and '%2' given)").arg(o.picture, a);
        }
    }
    if (o.picture == QLatin1String("-") && o.error.isEmpty())
        o.error = QStringLiteral("the window reads pictures from files only, not from standard input");
    return o;
}

QString startHelpText()
{
    return QStringLiteral(
        "usage: orbisko [--data-home] [PICTURE]\n"
        "Orbisko prepares pictures for the rotating LED display of a bicycle wheel: it turns a picture into\n"
        "the display's memory image, writes it into the display, reads it back and formats the memory.\n"
        "Its windows speak Slovak; orbisko-cli does the same from a terminal.\n"
        "\n"
        "Orbisko keeps its settings file nastavenia.cfg, looks for the sample picture ukazka.jpg and\n"
        "opens the manual Rotalum.mht in its working folder: the current folder, or with --data-home\n"
        "the user's data folder.\n"
        "\n"
        "options:\n"
        "  PICTURE        load this picture (JPEG, BMP, icon, EMF, WMF) once the window is up\n"
        "  --data-home    work in $XDG_DATA_HOME/orbisko (~/.local/share/orbisko), which the first\n"
        "                 start fills with the starting settings, the sample picture and the manual;\n"
        "                 the menu entry starts Orbisko this way\n"
        "  -h, --help     print this help and exit\n"
        "  -V, --version  print the version and exit\n"
        "\n"
        "Exit codes: 0 done, 1 failed (no display, for one), 2 bad options.\n");
}

QString startVersionText() { return QStringLiteral("orbisko " ORBISKO_VERSION_TEXT "\n"); }

} // namespace orbisko
