#include "picturebox.h"

#include "qimageview.h"
#include "stretch.h"

#include <QMouseEvent>
#include <QPainter>

namespace orbisko {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void PictureBox::setPicture(const QImage& picture)
{
    picture_ = picture.isNull() || picture.format() == QImage::Format_RGB32
                   ? picture
                   : picture.convertToFormat(QImage::Format_RGB32);
    invalidate();
}

QImage& PictureBox::canvas()
{
    if (picture_.isNull()) {
        picture_ = QImage(width(), height(), QImage::Format_RGB32);
        picture_.fill(Qt::white);
    }
    invalidate();
    return picture_;
}

void PictureBox::changed() { invalidate(); }

void PictureBox::clear()
{
    picture_ = QImage();
    invalidate();
}

void PictureBox::setStretch(bool on)
{
    stretch_ = on;
    invalidate();
}

void PictureBox::invalidate()
{
    shownCache_ = QImage();
    update();
}

void PictureBox::resizeEvent(QResizeEvent*) { invalidate(); }

QImage PictureBox::shown() const
{
    if (picture_.isNull())
        return {};
    if (!stretch_ || picture_.size() == size())
        return picture_;
    if (shownCache_.isNull()) {
        shownCache_ = QImage(size(), QImage::Format_RGB32);
        stretchNearest(constViewOf(picture_), viewOf(shownCache_));
    }
    return shownCache_;
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QImage img = shown();
    if (img.isNull())
        return;
    QPainter p(this);
    if (whiteTransparent_) {
        QImage masked = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < masked.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(masked.scanLine(y));
            for (int x = 0; x < masked.width(); ++x)
                if ((row[x] & 0xFFFFFF) == 0xFFFFFF)
                    row[x] = 0;
        }
        p.drawImage(0, 0, masked);
    } else {
        p.drawImage(0, 0, img);
    }
}

void PictureBox::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    emit mousePressed(e->button(), pos.x(), pos.y());
}

void PictureBox::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    emit mouseMoved(pos.x(), pos.y());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    emit mouseReleased(e->button(), pos.x(), pos.y());
}

} // namespace orbisko
