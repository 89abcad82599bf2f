#pragma once
// A small round lamp: yellow or green, lit or dark. The transfer dialog shows three: the port's
// open state, DSR, and received characters.
#include <QWidget>

namespace orbisko {

class Lamp : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Yellow, Green };

    explicit Lamp(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    bool isLit() const { return lit_; }
    void setLit(bool lit);

    QSize sizeHint() const override { return {25, 25}; }
    // Where the bulb is drawn, in the lamp's own coordinates: centred, clear of the box's edges.
    QRectF bulbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    bool lit_ = false;
};

} // namespace orbisko
