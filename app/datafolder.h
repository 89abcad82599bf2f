#pragma once
// The user's own working folder for Orbisko started from the desktop's menu, and the installed
// files it is filled from.
#include <QString>

namespace orbisko {

// $XDG_DATA_HOME/orbisko, that is ~/.local/share/orbisko unless the user moved the data home.
QString userDataFolder();

// The folder of the installed starting files (nastavenia.cfg, ukazka.jpg, kolo.jpg, Rotalum.mht):
// share/orbisko beside the program's bin folder, or, for a program run from its build folder, the
// sources' resources folder. Empty when neither holds them.
QString startingFilesFolder();

// Makes `folder` and fills it from `from`: the settings file and the pictures are copied once and
// then belong to the user; the manual is replaced whenever the installed one differs (a newer
// version). A copy lands under its name only when complete. Throws std::runtime_error with a
// Slovak text when the folder cannot be made or a file cannot be written; a starting file missing
// from `from` is skipped.
void fillDataFolder(const QString& folder, const QString& from);

} // namespace orbisko
