#pragma once
// Controls are laid out at absolute client coordinates, as the windows were designed.
#include <QString>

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

} // namespace orbisko
