#include "rimtextdialog.h"

#include "qimageview.h"
#include "ringwalk.h"

#include <QFileDialog>
#include <QSaveFile>

namespace orbisko {

namespace {

QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

} // namespace

RimTextDialog::RimTextDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RimTextDialog"));
    setWindowTitle(QStringLiteral("Text na koleso"));
    setFixedSize(300 + kPreviewSize + 24, kPreviewSize + 130);

    const int x = 10, lw = 110, fx = 124, fw = 176;
    label(this, QStringLiteral("Text:"), x, 14, lw, 18);
    textEdit = new QLineEdit(QStringLiteral("AHOJ SVET"), this);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setGeometry(fx, 10, fw, 24);
    label(this, QStringLiteral("Druhý riadok:"), x, 46, lw, 18);
    secondLineEdit = new QLineEdit(this);
    secondLineEdit->setObjectName(QStringLiteral("secondLineEdit"));
    secondLineEdit->setGeometry(fx, 42, fw, 24);
    label(this, QStringLiteral("Písmo:"), x, 78, lw, 18);
    fontBox = new QFontComboBox(this);
    fontBox->setObjectName(QStringLiteral("fontBox"));
    fontBox->setCurrentFont(QFont(QString::fromLatin1(kDefaultRimFont)));
    fontBox->setGeometry(fx, 74, fw, 24);
    boldBox = new QCheckBox(QStringLiteral("tučné"), this);
    boldBox->setObjectName(QStringLiteral("boldBox"));
    boldBox->setChecked(true);
    boldBox->setGeometry(fx, 104, fw, 20);
    label(this, QStringLiteral("Výška v kruhoch:"), x, 134, lw, 18);
    ringsBox = new QSpinBox(this);
    ringsBox->setObjectName(QStringLiteral("ringsBox"));
    ringsBox->setRange(1, kRings);
    ringsBox->setValue(12);
    ringsBox->setGeometry(fx, 130, 70, 24);
    label(this, QStringLiteral("Umiestnenie:"), x, 166, lw, 18);
    placeBox = new QComboBox(this);
    placeBox->setObjectName(QStringLiteral("placeBox"));
    placeBox->addItems({QStringLiteral("pri obvode"), QStringLiteral("pri strede"), QStringLiteral("od kruhu")});
    placeBox->setGeometry(fx, 162, 100, 24);
    ringBox = new QSpinBox(this);
    ringBox->setObjectName(QStringLiteral("ringBox"));
    ringBox->setRange(1, kRings);
    ringBox->setValue(kRings);
    ringBox->setGeometry(fx + 106, 162, 70, 24);
    label(this, QStringLiteral("Hlavičky písmen:"), x, 198, lw, 18);
    readingBox = new QComboBox(this);
    readingBox->setObjectName(QStringLiteral("readingBox"));
    readingBox->addItems({QStringLiteral("k obvodu, číta sa hore"), QStringLiteral("k stredu, číta sa dole")});
    readingBox->setGeometry(fx, 194, fw, 24);
    auto* side = label(this,
                       QStringLiteral("Koleso pri pohľade zo strany displeja (ľavá strana bicykla): pri jazde "
                                      "dopredu sa točí proti smeru hodinových ručičiek."),
                       x, 228, 290, 48);
    side->setWordWrap(true);

    preview = new QLabel(this);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setGeometry(310, 10, kPreviewSize, kPreviewSize);
    messageLabel = label(this, QString(), x, kPreviewSize + 20, 300 + kPreviewSize, 40);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setWordWrap(true);
    messageLabel->setStyleSheet(QStringLiteral("color: #b00000"));

    saveButton = new QPushButton(QStringLiteral("Uložiť…"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setGeometry(width() - 300, height() - 40, 90, 28);
    SaveDialog = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Uložiť obsah pamäte"), QString(),
                                            QStringLiteral("Obsah pamäte (*.bin)"));
    };
    connect(saveButton, &QPushButton::clicked, this, [this] {
        const QString path = SaveDialog();
        if (!path.isEmpty())
            saveImage(path);
    });
    applyButton = new QPushButton(QStringLiteral("Použiť"), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setGeometry(width() - 200, height() - 40, 90, 28);
    closeButton = new QPushButton(QStringLiteral("Zavrieť"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setGeometry(width() - 100, height() - 40, 90, 28);

    for (QLineEdit* e : {textEdit, secondLineEdit})
        connect(e, &QLineEdit::textChanged, this, [this] { relayout(); });
    connect(fontBox, &QFontComboBox::currentFontChanged, this, [this] { relayout(); });
    connect(boldBox, &QCheckBox::toggled, this, [this] { relayout(); });
    for (QSpinBox* b : {ringsBox, ringBox})
        connect(b, &QSpinBox::valueChanged, this, [this] { relayout(); });
    for (QComboBox* b : {placeBox, readingBox})
        connect(b, &QComboBox::currentIndexChanged, this, [this] { relayout(); });
    connect(applyButton, &QPushButton::clicked, this, [this] {
        if (grid_)
            emit applied(*grid_);
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    relayout();
}

void RimTextDialog::setWheel(int N, TColor farbaPozadia, TColor farbaLED, bool marker)
{
    N_ = std::clamp(N, 1, kMaxPositions);
    bg_ = farbaPozadia & 0xFFFFFF;
    led_ = farbaLED & 0xFFFFFF;
    marker_ = marker;
    relayout();
}

RimTextRequest RimTextDialog::request() const
{
    RimTextRequest r;
    r.line1 = textEdit->text();
    r.line2 = secondLineEdit->text();
    r.family = fontBox->currentFont().family();
    r.bold = boldBox->isChecked();
    r.layout.N = N_;
    r.layout.lineRings = ringsBox->value();
    r.layout.place = placeBox->currentIndex() == 0   ? RimPlace::Outer
                     : placeBox->currentIndex() == 1 ? RimPlace::Inner
                                                     : RimPlace::Ring;
    r.layout.ring = ringBox->value();
    r.layout.reading = readingBox->currentIndex() == 0 ? RimReading::TopsOut : RimReading::TopsIn;
    return r;
}

QString RimTextDialog::explain(const RimTextError& e)
{
    switch (e.kind) {
    case RimTextError::Empty:
        return QStringLiteral("Napíšte text.");
    case RimTextError::TooLong:
        return QStringLiteral("Text potrebuje %1 pozícií, no na kruhu je ich len %2. Skráťte ho alebo zmenšite "
                              "jeho výšku.")
            .arg(e.needed)
            .arg(e.available);
    case RimTextError::TooHigh:
        return QStringLiteral("Text zaberá %1 kruhov a na zvolenom mieste sa nezmestí medzi kruhy 1 až 32.")
            .arg(e.needed);
    }
    return QString::fromUtf8(e.what());
}

bool RimTextDialog::saveImage(const QString& path)
{
    if (!grid_)
        return false;
    MemoryImage image{};
    prekonvertujNaBajty(*grid_, image);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(image.data()), qint64(image.size())) != qint64(image.size()) ||
        !file.commit()) {
        messageLabel->setText(QStringLiteral("Súbor %1 sa nedá zapísať: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

void RimTextDialog::relayout()
{
    ringBox->setEnabled(placeBox->currentIndex() == 2);
    Bitmap wheel;
    try {
        grid_ = layRimTextLines(request());
        messageLabel->clear();
        drawReadBack(*grid_, drawingSettings(N_, bg_, led_, marker_), wheel);
    } catch (const RimTextError& e) {
        grid_.reset();
        messageLabel->setText(explain(e));
        wheel = Bitmap(kPreviewSize, kPreviewSize, bg_);
    }
    applyButton->setEnabled(grid_.has_value());
    saveButton->setEnabled(grid_.has_value());
    preview->setPixmap(QPixmap::fromImage(toQImage(wheel)));
}

} // namespace orbisko
