#include "ridewindow.h"

#include "qimageview.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>

#include <cmath>

namespace orbisko {

namespace {

constexpr int kViewSize = 2 * kPreviewSize; // the 266 x 266 wheel at twice its size

QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

QString decimal(double v, int decimals) { return QLocale(QLocale::Slovak).toString(v, 'f', decimals); }

} // namespace

void RideView::setFrame(const QImage& frame)
{
    frame_ = frame;
    update();
}

void RideView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (frame_.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(rect(), frame_);
}

RideWindow::RideWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("RideWindow"));
    setWindowTitle(QStringLiteral("Simulácia jazdy"));
    setFixedSize(kViewSize + 260, kViewSize + 16);

    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    clock = [] { return std::int64_t(monotonic.nsecsElapsed()); };

    view = new RideView(this);
    view->setObjectName(QStringLiteral("view"));
    view->setGeometry(8, 8, kViewSize, kViewSize);

    const int x = kViewSize + 20, w = 230;
    label(this, QStringLiteral("Rýchlosť jazdy:"), x, 10, w, 18);
    speedSlider = new QSlider(Qt::Horizontal, this);
    speedSlider->setObjectName(QStringLiteral("speedSlider"));
    speedSlider->setRange(0, int(kMaxRideSpeedKmh));
    speedSlider->setGeometry(x, 30, 130, 22);
    speedBox = new QDoubleSpinBox(this);
    speedBox->setObjectName(QStringLiteral("speedBox"));
    speedBox->setRange(0, kMaxRideSpeedKmh);
    speedBox->setDecimals(1);
    speedBox->setSuffix(QStringLiteral(" km/h"));
    speedBox->setLocale(QLocale(QLocale::Slovak));
    speedBox->setGeometry(x + 136, 28, 94, 24);

    label(this, QStringLiteral("Veľkosť kolesa:"), x, 62, w, 18);
    wheelBox = new QComboBox(this);
    wheelBox->setObjectName(QStringLiteral("wheelBox"));
    for (const WheelSize& s : commonWheelSizes())
        wheelBox->addItem(QString::fromStdString(s.name));
    wheelBox->setCurrentIndex(kDefaultWheel);
    wheelBox->setGeometry(x, 82, w, 24);

    auto* observer = new QGroupBox(QStringLiteral("Kto sa pozerá"), this);
    observer->setGeometry(x, 116, w, 150);
    eyeButton =
        new QRadioButton(QStringLiteral("Oko (dosvit %1 ms)").arg(int(kEyePersistenceSeconds * 1000)), observer);
    eyeButton->setObjectName(QStringLiteral("eyeButton"));
    eyeButton->setGeometry(10, 22, 210, 20);
    cameraButton = new QRadioButton(QStringLiteral("Fotoaparát, expozícia:"), observer);
    cameraButton->setObjectName(QStringLiteral("cameraButton"));
    cameraButton->setGeometry(10, 48, 210, 20);
    exposureBox = new QDoubleSpinBox(observer);
    exposureBox->setObjectName(QStringLiteral("exposureBox"));
    exposureBox->setRange(0, kMaxExposureSeconds * 1000);
    exposureBox->setDecimals(1);
    exposureBox->setSuffix(QStringLiteral(" ms"));
    exposureBox->setLocale(QLocale(QLocale::Slovak));
    exposureBox->setValue(250);
    exposureBox->setGeometry(30, 74, 120, 24);
    wholeRevolutionBox = new QCheckBox(QStringLiteral("celá otáčka"), observer);
    wholeRevolutionBox->setObjectName(QStringLiteral("wholeRevolutionBox"));
    wholeRevolutionBox->setGeometry(30, 104, 180, 20);
    eyeButton->setChecked(true);

    revolutionLabel = label(this, QString(), x, 280, w, 18);
    revolutionLabel->setObjectName(QStringLiteral("revolutionLabel"));
    fpsLabel = label(this, QString(), x, 302, w, 18);
    fpsLabel->setObjectName(QStringLiteral("fpsLabel"));
    sideLabel = label(this,
                      QStringLiteral("Koleso pri pohľade zo strany displeja (ľavá strana bicykla). Otáčka začína "
                                     "dole, kde displej zachytí snímač, preto obraz stojí."),
                      x, 330, w, 80);
    sideLabel->setWordWrap(true);
    sideLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    closeButton = new QPushButton(QStringLiteral("Zavrieť"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setGeometry(x + w - 90, kViewSize - 22, 90, 28);

    connect(speedSlider, &QSlider::valueChanged, this, [this](int v) {
        if (int(std::lround(speedBox->value())) != v)
            speedBox->setValue(v);
    });
    connect(speedBox, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        const QSignalBlocker quiet(speedSlider);
        speedSlider->setValue(int(std::lround(v)));
        settingsChanged();
    });
    connect(wheelBox, &QComboBox::currentIndexChanged, this, [this] { settingsChanged(); });
    connect(eyeButton, &QRadioButton::toggled, this, [this] { settingsChanged(); });
    connect(exposureBox, &QDoubleSpinBox::valueChanged, this, [this] { settingsChanged(); });
    connect(wholeRevolutionBox, &QCheckBox::toggled, this, [this] { settingsChanged(); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer, &QTimer::timeout, this, &RideWindow::showFrame);

    speedBox->setValue(20);
    settingsChanged();
}

void RideWindow::setImage(const std::uint8_t* bytes, int N, TColor farbaPozadia, TColor farbaLED)
{
    prekonvertujNaBity(bytes, bits_);
    N_ = std::clamp(N, 1, kMaxPositions);
    bg_ = farbaPozadia & 0xFFFFFF;
    led_ = farbaLED & 0xFFFFFF;
    settingsChanged();
}

RideSettings RideWindow::rideSettings() const
{
    RideSettings s;
    s.speedKmh = speedBox->value();
    s.wheel = commonWheelSizes()[std::size_t(std::max(0, wheelBox->currentIndex()))];
    s.N = N_;
    if (eyeButton->isChecked()) {
        s.exposureSeconds = kEyePersistenceSeconds;
    } else if (wholeRevolutionBox->isChecked()) {
        const double T = revolutionSeconds(s);
        s.exposureSeconds = std::isfinite(T) ? std::min(T, kMaxExposureSeconds) : kMaxExposureSeconds;
    } else {
        s.exposureSeconds = exposureBox->value() / 1000;
    }
    return s;
}

void RideWindow::settingsChanged()
{
    exposureBox->setEnabled(cameraButton->isChecked() && !wholeRevolutionBox->isChecked());
    wholeRevolutionBox->setEnabled(cameraButton->isChecked());
    const double T = revolutionSeconds(rideSettings());
    revolutionLabel->setText(std::isfinite(T) ? QStringLiteral("Jedna otáčka trvá %1 s").arg(decimal(T, 3))
                                              : QStringLiteral("Koleso stojí"));
    if (!isVisible())
        showFrame();
}

void RideWindow::showFrame()
{
    const std::int64_t now = clock();
    drawRideFrame(bits_, rideSettings(), rideClock_.seconds(now), bg_, led_, frame_);
    view->setFrame(toQImage(frame_));
    meter_.frameShown(now);
    if (now - lastFpsShownNs_ >= 250'000'000) { // the read-out changes four times a second
        lastFpsShownNs_ = now;
        fpsLabel->setText(QStringLiteral("Snímok za sekundu: %1").arg(decimal(meter_.perSecond(), 1)));
    }
}

void RideWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    rideClock_.restart(clock());
    meter_ = FrameRateMeter();
    // One frame for each refresh of the screen the window is on.
    const QScreen* s = screen();
    const double hz = s && s->refreshRate() >= 20 ? s->refreshRate() : 60.0;
    frameTimer.start(std::max(1, int(std::floor(1000.0 / hz))));
    showFrame();
}

void RideWindow::hideEvent(QHideEvent* e)
{
    frameTimer.stop();
    QWidget::hideEvent(e);
}

} // namespace orbisko
