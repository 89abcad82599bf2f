#include "formnastaveniekonverzie.h"

#include "errorreport.h"
#include "formlayout.h"
#include "pictureloader.h"
#include "qimageview.h"
#include "twocolour.h"

#include <QDir>

namespace orbisko {

namespace {
constexpr int kPreview = 100;

QLabel* colouredLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->setFont(formFont(11, true));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return place(l, name, x, y);
}
} // namespace

TFormNastavenieKonverzie::TFormNastavenieKonverzie(SettingsValues& settings, bool& nastaveniaZmenene,
                                                   const QString& pracovnyAdresar, QWidget* parent)
    : QDialog(parent), Timer1(300), settings_(settings), nastaveniaZmenene_(nastaveniaZmenene),
      pracovnyAdresar_(pracovnyAdresar)
{
    setObjectName(QStringLiteral("FormNastavenieKonverzie"));
    setWindowTitle(QStringLiteral("Nastavenie konverzie z viacfarebného obrázku na dvojfarebný obrázok"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(formFont(11));
    setFixedSize(553, 345);
    move(381, 264);

    Label_popis =
        place(new QLabel(QStringLiteral("Nastavenie váhy farieb a metódy porovnávania farieb pri konverzii na "
                                        "dvojfarebný obrázok."),
                         this),
              "Label_popis", 56, 8);
    Label_red = colouredLabel(this, "Label_red", QStringLiteral("Červená"), Qt::red, 40, 32);
    Label_green = colouredLabel(this, "Label_green", QStringLiteral("Zelená"), QColor(0, 128, 0), 40, 88);
    Label_blue = colouredLabel(this, "Label_blue", QStringLiteral("Modrá"), Qt::blue, 40, 144);
    auto slider = [this](const char* name, int y) {
        auto* t = new QSlider(Qt::Horizontal, this);
        t->setRange(0, 255);
        t->setValue(128);
        t->setTickPosition(QSlider::TicksBelow);
        t->setTickInterval(16);
        return place(t, name, 32, y, 473, 33);
    };
    TrackBar_red = slider("TrackBar_red", 48);
    TrackBar_green = slider("TrackBar_green", 104);
    TrackBar_blue = slider("TrackBar_blue", 160);
    Label4 = place(new QLabel(QStringLiteral("0"), this), "Label4", 20, 54);
    Label5 = place(new QLabel(QStringLiteral("0"), this), "Label5", 20, 110);
    Label6 = place(new QLabel(QStringLiteral("0"), this), "Label6", 20, 166);
    Label1 = place(new QLabel(QStringLiteral("255"), this), "Label1", 504, 54);
    Label2 = place(new QLabel(QStringLiteral("255"), this), "Label2", 504, 110);
    Label3 = place(new QLabel(QStringLiteral("255"), this), "Label3", 504, 166);
    // The sliders' grooves run to their right edge at 505: "255" begins a few pixels in, so the
    // groove does not touch it.
    for (QLabel* l : {Label1, Label2, Label3}) {
        l->setIndent(4);
        l->adjustSize();
    }
    Label_rp = place(new QLabel(QStringLiteral("128"), this), "Label_rp", 256, 30);
    Label_gp = place(new QLabel(QStringLiteral("128"), this), "Label_gp", 256, 86);
    Label_bp = place(new QLabel(QStringLiteral("128"), this), "Label_bp", 256, 142);

    RadioGroup_metpor = place(new QGroupBox(QStringLiteral("Metóda porovnávania farieb"), this), "RadioGroup_metpor",
                              16, 208, 161, 113);
    metody = new QButtonGroup(this);
    const char* items[] = {"dvojzložková", "R /\\ G /\\ B - AND", "R \\/ G \\/ B - OR", "R xor G xor B - XOR"};
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(items[i]), RadioGroup_metpor);
        r->setObjectName(QStringLiteral("RadioGroup_metpor_%1").arg(i));
        r->setGeometry(8, 18 + i * 23, 148, 19);
        metody->addButton(r, i);
    }
    metody->button(0)->setChecked(true);

    CheckBox_negred =
        place(new QCheckBox(QStringLiteral("negácia červenej"), this), "CheckBox_negred", 200, 224, 105, 17);
    CheckBox_neggreen =
        place(new QCheckBox(QStringLiteral("negácia zelenej"), this), "CheckBox_neggreen", 200, 248, 105, 17);
    CheckBox_negblue =
        place(new QCheckBox(QStringLiteral("negácia modrej"), this), "CheckBox_negblue", 200, 272, 105, 17);
    Label7 = place(new QLabel(QStringLiteral("Ukážka konverzie:"), this), "Label7", 328, 208);
    Label7->setFont(formFont(11, true));
    Label7->adjustSize();
    Image_farebny = place(new PictureBox(this), "Image_farebny", 328, 224, kPreview, kPreview);
    Image_monochrome = place(new PictureBox(this), "Image_monochrome", 440, 224, kPreview, kPreview);
    Button_zavri = place(new QPushButton(QStringLiteral("Zavri okno"), this), "Button_zavri", 216, 312, 75, 25);

    auto on = [this](auto* sender, auto signal, void (TFormNastavenieKonverzie::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    on(TrackBar_red, &QSlider::valueChanged, &TFormNastavenieKonverzie::TrackBar_redChange);
    on(TrackBar_green, &QSlider::valueChanged, &TFormNastavenieKonverzie::TrackBar_greenChange);
    on(TrackBar_blue, &QSlider::valueChanged, &TFormNastavenieKonverzie::TrackBar_blueChange);
    connect(metody, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            guarded([this] { RadioGroup_metporClick(); });
    });
    on(CheckBox_negred, &QCheckBox::toggled, &TFormNastavenieKonverzie::CheckBox_negredClick);
    on(CheckBox_neggreen, &QCheckBox::toggled, &TFormNastavenieKonverzie::CheckBox_neggreenClick);
    on(CheckBox_negblue, &QCheckBox::toggled, &TFormNastavenieKonverzie::CheckBox_negblueClick);
    on(Button_zavri, &QPushButton::clicked, &TFormNastavenieKonverzie::Button_zavriClick);
    Timer1.onTimeout = [this] { guarded([this] { Timer1Timer(); }); };
}

void TFormNastavenieKonverzie::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    guarded([this] { FormShow(); });
}

void TFormNastavenieKonverzie::FormShow()
{
    // The sample is read anew at every show; when it can't be, the rest of the show step is skipped
    // and the dialog opens with the states its controls had.
    const QString path = QDir(pracovnyAdresar_).filePath(QStringLiteral("ukazka.jpg"));
    QImage sample = loadJpeg(path);
    Image_farebny->setPicture(sample);
    const ConversionSettings& c = settings_.conversion;
    TrackBar_red->setValue(c.prahR);
    TrackBar_green->setValue(c.prahG);
    TrackBar_blue->setValue(c.prahB);
    if (c.metoda <= 3) {
        metody->button(c.metoda)->setChecked(true);
    } else {
        // A method the group has no item for (an edited settings file): no item is selected.
        metody->setExclusive(false);
        for (QAbstractButton* b : metody->buttons())
            b->setChecked(false);
        metody->setExclusive(true);
    }
    CheckBox_negred->setChecked(c.negR);
    CheckBox_neggreen->setChecked(c.negG);
    CheckBox_negblue->setChecked(c.negB);
    Timer1.start();
    nastaveniaZmenene_ = false;
}

// A slider moved: its label and threshold follow, and the preview is redrawn at once.
void TFormNastavenieKonverzie::thresholdChanged(QSlider* slider, QLabel* value, std::uint8_t& threshold)
{
    value->setText(QString::number(slider->value()));
    value->adjustSize();
    threshold = static_cast<std::uint8_t>(slider->value());
    ukazkaKonverzie();
    nastaveniaZmenene_ = true;
}

void TFormNastavenieKonverzie::TrackBar_redChange()
{
    thresholdChanged(TrackBar_red, Label_rp, settings_.conversion.prahR);
}
void TFormNastavenieKonverzie::TrackBar_greenChange()
{
    thresholdChanged(TrackBar_green, Label_gp, settings_.conversion.prahG);
}
void TFormNastavenieKonverzie::TrackBar_blueChange()
{
    thresholdChanged(TrackBar_blue, Label_bp, settings_.conversion.prahB);
}

int TFormNastavenieKonverzie::selectedMethod() const { return metody->checkedId(); }

void TFormNastavenieKonverzie::RadioGroup_metporClick()
{
    settings_.conversion.metoda = static_cast<std::uint8_t>(selectedMethod());
    Timer1.start();
    nastaveniaZmenene_ = true;
}

// A negation box changed: the flag follows, the preview is redrawn through the timer, and the
// channel's slider and value label are greyed out while the box is ticked (they keep their value).
void TFormNastavenieKonverzie::negationChanged(QCheckBox* box, QSlider* slider, QLabel* value, bool& negation)
{
    negation = box->isChecked();
    Timer1.start();
    slider->setEnabled(!negation);
    value->setEnabled(!negation);
    nastaveniaZmenene_ = true;
}

void TFormNastavenieKonverzie::CheckBox_negredClick()
{
    negationChanged(CheckBox_negred, TrackBar_red, Label_rp, settings_.conversion.negR);
}
void TFormNastavenieKonverzie::CheckBox_neggreenClick()
{
    negationChanged(CheckBox_neggreen, TrackBar_green, Label_gp, settings_.conversion.negG);
}
void TFormNastavenieKonverzie::CheckBox_negblueClick()
{
    negationChanged(CheckBox_negblue, TrackBar_blue, Label_bp, settings_.conversion.negB);
}

void TFormNastavenieKonverzie::Timer1Timer()
{
    ukazkaKonverzie();
    Timer1.stop();
}

void TFormNastavenieKonverzie::Button_zavriClick() { close(); }

void TFormNastavenieKonverzie::ukazkaKonverzie()
{
    const ConversionSettings& c = settings_.conversion;
    if (!isKnownMethod(c.metoda))
        return;
    const QImage& sample = Image_farebny->picture();
    if (!Image_monochrome->hasPicture()) {
        QImage white(kPreview, kPreview, QImage::Format_RGB32);
        white.fill(Qt::white);
        Image_monochrome->setPicture(white);
    }
    QImage& out = Image_monochrome->canvas();
    const ImageView in = constViewOf(sample);
    const ImageView dst = viewOf(out);
    const bool nr = CheckBox_negred->isChecked();
    const bool ng = CheckBox_neggreen->isChecked();
    const bool nb = CheckBox_negblue->isChecked();
    for (int x = 0; x < kPreview; ++x) {
        for (int y = 0; y < kPreview; ++y) {
            // Beyond the sample the picture reads as white.
            const TColor p = in.contains(x, y) ? in.pixel(x, y) : clWhite;
            const bool led = ledTest(redOf(p), greenOf(p), blueOf(p), c.prahR, c.prahG, c.prahB, c.metoda, nr, ng, nb);
            dst.setPixel(x, y, (led ? c.farbaLED : c.farbaPozadia) & 0xFFFFFF);
        }
    }
    Image_monochrome->changed();
    ++redraws_;
}

} // namespace orbisko
