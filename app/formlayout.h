#pragma once
// Controls are laid out at absolute client coordinates, as the windows were designed.
#include <QFont>
#include <QString>
#include <QWidget>

namespace orbisko {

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
