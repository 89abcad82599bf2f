#pragma once
// A picture control: keeps its own copy of a picture and shows it at 1:1 from the top-left corner,
// or stretched over the whole control with the application's nearest-neighbour mapping. With no
// picture it is see-through. Asking for the canvas of an empty control gives it a white picture of
// the control's size to draw on.
#include <QImage>
#include <QWidget>

namespace orbisko {

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setPicture(const QImage& picture); // a null image empties the control
    const QImage& picture() const { return picture_; }
    bool hasPicture() const { return !picture_.isNull(); }
    QImage& canvas(); // call changed() after drawing on it
    void changed();   // the picture was drawn on: repaint
    void clear();

    void setStretch(bool on);
    // White pixels are not drawn (the ring overlay).
    void setWhiteTransparent(bool on) { whiteTransparent_ = on; }

    // What the control shows, control-sized when stretched (for tests and the sampling).
    QImage shown() const;

signals:
    void mousePressed(Qt::MouseButton button, int x, int y);
    void mouseMoved(int x, int y);
    void mouseReleased(Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void invalidate();

    QImage picture_;
    mutable QImage shownCache_;
    bool stretch_ = false;
    bool whiteTransparent_ = false;
};

} // namespace orbisko
