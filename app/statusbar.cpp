#include "statusbar.h"

#include <QPainter>
#include <QStyleOption>

namespace orbisko {

StatusBar::StatusBar(std::vector<int> widths, QWidget* parent) : QWidget(parent), widths_(std::move(widths))
{
    for (std::size_t i = 0; i < widths_.size(); ++i)
        texts_ << QString();
}

void StatusBar::setPanelText(int i, const QString& text)
{
    if (i < 0 || i >= texts_.size() || texts_[i] == text)
        return;
    texts_[i] = text;
    update(panelRect(i));
}

QRect StatusBar::panelRect(int i) const
{
    int left = 0;
    for (int k = 0; k < i; ++k)
        left += widths_[k];
    // The last panel takes what is left of the bar.
    const int w = i == panelCount() - 1 ? std::max(0, width() - left) : widths_[i];
    return QRect(left, 2, w - 2, height() - 2);
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    for (int i = 0; i < panelCount(); ++i) {
        const QRect r = panelRect(i);
        if (i == ownerDrawn_) {
            if (drawPanel)
                drawPanel(i, r);
            continue;
        }
        p.setPen(shadow);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r.adjusted(2, 0, -1, 0), Qt::AlignVCenter | Qt::AlignLeft, texts_[i]);
    }
}

} // namespace orbisko
