#pragma once
// The window "Simulácia jazdy": the memory image of the last conversion or read as people see it
// on the riding wheel, played in real time at the screen's frame rate. It only shows the ride
// model of core (ride.h); what a frame holds depends on the clock, never on how many frames came.
#include "memoryimage.h"
#include "ride.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace orbisko {

// Shows the latest frame, scaled to the control with no blending.
class RideView : public QWidget {
public:
    explicit RideView(QWidget* parent) : QWidget(parent) {}
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage frame_;
};

class RideWindow : public QWidget {
    Q_OBJECT
public:
    explicit RideWindow(QWidget* parent = nullptr);

    // What to ride: a memory image (its first 2048 bytes), the current points per revolution and
    // colours. The window keeps its own copy.
    void setImage(const std::uint8_t* bytes, int N, TColor farbaPozadia, TColor farbaLED);
    // The monotonic clock in nanoseconds (tests replace it).
    std::function<std::int64_t()> clock;

    RideSettings rideSettings() const; // as the controls set it now
    // Draws the frame of the present moment into the view (each tick of the timer does this).
    void showFrame();

    RideView* view;
    QSlider* speedSlider;
    QDoubleSpinBox* speedBox;
    QComboBox* wheelBox;
    QRadioButton* eyeButton;
    QRadioButton* cameraButton;
    QDoubleSpinBox* exposureBox;
    QCheckBox* wholeRevolutionBox;
    QLabel* revolutionLabel;
    QLabel* fpsLabel;
    QLabel* sideLabel;
    QPushButton* closeButton;
    QTimer frameTimer;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void settingsChanged();
    BitGrid bits_{};
    int N_ = 496;
    TColor bg_ = 0, led_ = 0xFF;
    RideClock rideClock_;
    FrameRateMeter meter_;
    Bitmap frame_;
    std::int64_t lastFpsShownNs_ = 0;
};

} // namespace orbisko
