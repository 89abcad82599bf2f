#include "lamp.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace orbisko {

Lamp::Lamp(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {}

void Lamp::setLit(bool lit)
{
    if (lit_ == lit)
        return;
    lit_ = lit;
    update();
}

QRectF Lamp::bulbRect() const
{
    // The bulb keeps 6 pixels clear inside its box: the labels beside the lamps start right at the
    // box's edge.
    const qreal side = std::min(width(), height()) - 12.0;
    return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

void Lamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bulb = bulbRect();
    const qreal side = bulb.width();

    // Lit: bright core; dark: the same hue, dimmed.
    const QColor lit = kind_ == Kind::Yellow ? QColor(255, 240, 0) : QColor(0, 230, 0);
    const QColor dark = kind_ == Kind::Yellow ? QColor(110, 100, 0) : QColor(0, 90, 0);
    const QColor base = lit_ ? lit : dark;

    QRadialGradient glow(bulb.center() - QPointF(side / 6.0, side / 6.0), side * 0.7);
    glow.setColorAt(0.0, lit_ ? QColor(255, 255, 230) : base.lighter(130));
    glow.setColorAt(0.5, base);
    glow.setColorAt(1.0, base.darker(150));

    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(glow);
    p.drawEllipse(bulb);
}

} // namespace orbisko
