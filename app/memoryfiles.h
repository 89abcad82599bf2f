#pragma once
// The file chooser of the main window's memory image commands: 2048-byte .bin files.
#include <QString>

class QWidget;

namespace orbisko {

// Asks for a .bin file to save to (`save`) or to open; "" when the user cancels.
QString chooseMemoryImageFile(QWidget* parent, bool save);

} // namespace orbisko
