#pragma once
// Lines of text drawn by Qt's font engine into the cells of the wheel (columns = angular positions,
// rows = rings), and laid out along the rings by core (rimtext.h). The dialog "Text na koleso" and
// `orbisko-cli text` both go through layRimTextLines, so the same inputs give the same memory
// image. Needs a QGuiApplication (fonts); the offscreen platform will do.
#include "memoryimage.h"
#include "rimtext.h"

#include <QString>

namespace orbisko {

// The face used when none is named; fonts-dejavu-core is installed with the application.
inline const char* const kDefaultRimFont = "DejaVu Sans";

struct RimTextRequest {
    QString line1;
    QString line2; // empty: one line
    QString family = QString::fromLatin1(kDefaultRimFont);
    bool bold = true;
    RimTextLayout layout;
};

// One line of text `rings` cells high: the text's ink, from its highest to its lowest point, fills
// the rows, and the letters are stretched sideways by columnsPerRing. A cell is ink when at least half of it is
// covered. Empty columns at both ends are dropped; leading and trailing spaces do not count.
// A line wider than 2048 columns is cut there (it can never fit; layRimText says so).
TextRaster renderTextLine(const QString& text, const QString& family, bool bold, int rings, double columnsPerRing);

// Both lines rendered at the layout's rings and laid out (layRimText); throws RimTextError when
// they do not fit.
BitGrid layRimTextLines(const RimTextRequest& request);

} // namespace orbisko
