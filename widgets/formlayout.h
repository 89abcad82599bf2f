#pragma once
// What every window of the application shares: the font, the coloured frame panel, placing
// controls at absolute client coordinates, and centring a window on its screen.
#include "colour.h"

#include <QFont>
#include <QFrame>
#include <QString>
#include <QWidget>

namespace orbisko {

// The font of the windows: "MS Sans Serif" where it exists, else a narrow sans face, at a pixel
// height.
QFont formFont(int pixelHeight = 11, bool bold = false, bool underline = false);

// A coloured panel that frames pictures.
class Panel : public QFrame {
public:
    explicit Panel(QWidget* parent);
    void setColour(TColor c);
    TColor colour() const { return colour_; }

private:
    TColor colour_ = 0;
};

// Moves w so that its middle lies in the middle of the available area of its screen (the primary
// screen when it has none yet).
void centreOnScreen(QWidget* w);

// Names the control (also as its objectName) and puts it at (x, y); without a size it takes the
// size its content asks for.
template <class W>
W* place(W* w, const char* name, int x, int y, int width = -1, int height = -1)
{
    w->setObjectName(QString::fromLatin1(name));
    if (width < 0) {
        w->adjustSize();
        w->move(x, y);
    } else {
        w->setGeometry(x, y, width, height);
    }
    return w;
}

// A control of fixed size whose text does not fit in the fallback face gets a smaller face, so the
// text is not cut off at the window's edge (never below 9 pixels).
inline void fitText(QWidget* w)
{
    QFont f = w->font();
    while (w->sizeHint().width() > w->width() && f.pixelSize() > 9) {
        f.setPixelSize(f.pixelSize() - 1);
        w->setFont(f);
    }
}

} // namespace orbisko
