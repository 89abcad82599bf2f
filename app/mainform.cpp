#include "mainform.h"

#include "errorreport.h"
#include "formnastaveniekonverzie.h"
#include "formzvacs.h"
#include "memoryfiles.h"
#include "oprogform.h"
#include "pictureloader.h"
#include "pipeline.h"
#include "qimageview.h"
#include "ridewindow.h"
#include "rimtextdialog.h"
#include "rings.h"
#include "settingsfallback.h"
#include "verify.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QUrl>

namespace orbisko {

namespace {
constexpr int kViewSize = kPreviewSize; // the two-colour view, the overlay and the wheel preview

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    return place(l, name, x, y);
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
                    const QFont& font)
{
    auto* b = new QPushButton(text, parent);
    b->setFont(font);
    b->setFocusPolicy(Qt::TabFocus);
    return place(b, name, x, y, w, h);
}

QSlider* trackBar(QWidget* parent, const char* name, int min, int max, int pos, int x, int y, int w, int h)
{
    auto* t = new QSlider(Qt::Horizontal, parent);
    t->setRange(min, max);
    t->setValue(pos);
    t->setTickPosition(QSlider::TicksBelow);
    t->setTickInterval(std::max(1, (max - min) / 10));
    return place(t, name, x, y, w, h);
}

QMenu* menu(QMenuBar* bar, const char* name, const QString& text)
{
    QMenu* m = bar->addMenu(text);
    m->setObjectName(QString::fromLatin1(name));
    return m;
}

QAction* menuItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), Timer1(20), Timer2(1000)
{
    setObjectName(QStringLiteral("MainForm"));
    settings.bodyNaKruznicu = 0; // set by the points track bar's first change
    setWindowTitle(QStringLiteral("Konverzia obrázkov na Rotalum"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    const QFont normal = formFont(11);
    setFont(normal);

    auto* c = new QWidget(this);
    c->setObjectName(QStringLiteral("client"));
    c->setFixedSize(1015, 624);
    setCentralWidget(c);

    Image_LED = place(new PictureBox(c), "Image_LED", 952, 504, 25, 25);
    Image_pozadie = place(new PictureBox(c), "Image_pozadie", 952, 536, 25, 25);
    Label_vyrez = label(c, "Label_vyrez", QStringLiteral("Náhľad na prispôsobený dvojfarebný obrázok:"), 568, 8,
                        formFont(11, true));
    Label_LED =
        label(c, "Label_LED", QStringLiteral("Konečná podoba obrázka na kolese:"), 568, 312, formFont(11, true));
    Label_origin = label(c, "Label_origin", QStringLiteral("Obrázok zo súboru:"), 8, 24, formFont(11, true));
    Label_stredy = label(c, "Label_stredy", QStringLiteral("Stred sústredných kružníc:"), 848, 104, formFont(12, true));
    Label_stred_x = label(c, "Label_stred_x", QStringLiteral("x = 0"), 872, 128, normal);
    Label_stred_y = label(c, "Label_stred_y", QStringLiteral("y = 0"), 872, 144, normal);
    Label2 = label(c, "Label2", QStringLiteral("Polomer kružníc:"), 856, 168, formFont(12, true));
    Label1 = label(c, "Label1", QStringLiteral("Pamäť EEPROM"), 856, 352, formFont(13, true, true));
    Label3 = label(c, "Label3", QStringLiteral("Počet bodov na kružnicu:"), 856, 216, formFont(12, true));
    Label_pocet = label(c, "Label_pocet", QStringLiteral("počet"), 979, 238, normal);

    Panel2 = place(new Panel(c), "Panel2", 568, 328, 270, 270);
    Panel2->setColour(clRed);
    Image_bike = place(new PictureBox(Panel2), "Image_bike", 2, 2, kViewSize, kViewSize);
    Panel1 = place(new Panel(c), "Panel1", 568, 24, 270, 270);
    Panel1->setColour(clRed);
    Image_vyrez = place(new PictureBox(Panel1), "Image_vyrez", 2, 2, kViewSize, kViewSize);
    Image_vyrez->setStretch(true);
    Image_vyrez->setCursor(Qt::CrossCursor);
    Image1 = place(new PictureBox(Panel1), "Image1", 2, 2, kViewSize, kViewSize);
    Image1->setWhiteTransparent(true);
    Image1->setCursor(Qt::CrossCursor);

    StatusBar1 =
        place(new StatusBar({200, 50, 50, 50, 50, 10, 40, 40, 40, 150, 10, 300}, c), "StatusBar1", 0, 605, 1015, 19);
    const char* initial[] = {"Súbor>> ", "x0: ", "y0:", "x: ", "y:", "", "R:", "G:", "B:", "Metóda:", "", ""};
    for (int i = 0; i < 12; ++i)
        StatusBar1->setPanelText(i, QString::fromUtf8(initial[i]));
    StatusBar1->setOwnerDrawn(11);

    Button_Led = button(c, "Button_Led", QStringLiteral("Farba LED"), 856, 504, 81, 25, normal);
    Button_pozadie = button(c, "Button_pozadie", QStringLiteral("Farba pozadia"), 856, 536, 81, 25, normal);
    ScrollBar1 = place(new QScrollBar(Qt::Horizontal, c), "ScrollBar1", 8, 568, 521, 17);
    ScrollBar2 = place(new QScrollBar(Qt::Vertical, c), "ScrollBar2", 536, 40, 17, 521);
    for (QScrollBar* s : {ScrollBar1, ScrollBar2}) {
        s->setPageStep(0);
        s->setRange(0, 100);
        s->setEnabled(false);
        s->hide();
    }
    Button_konverzia =
        button(c, "Button_konverzia", QStringLiteral("Prekonvertuj obrázok"), 856, 304, 137, 25, formFont(11, true));
    Button_konverzia->setEnabled(false);
    RadioGroup1 = place(new QGroupBox(QStringLiteral("Spracovanie obrázka"), c), "RadioGroup1", 848, 8, 161, 65);
    RadioGroup1->setFont(formFont(11, true));
    // The frame's top line runs through the middle of the caption, as on the form, so the first
    // radio button below it sits inside the frame and not on its line.
    RadioGroup1->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"));
    RadioButton_vyrez =
        place(new QRadioButton(QStringLiteral("Výrez z obrázka"), c), "RadioButton_vyrez", 856, 24, 105, 17);
    RadioButton_stretch =
        place(new QRadioButton(QStringLiteral("Natiahnuť strany"), c), "RadioButton_stretch", 856, 48, 145, 17);
    RadioButton_stretch->setChecked(true);
    RadioButton_vyrez->setEnabled(false);
    RadioButton_stretch->setEnabled(false);
    Button_zvacs = button(c, "Button_zvacs", QStringLiteral("Zapíš do pamäte"), 856, 376, 137, 25, formFont(13, true));
    Button_zvacs->setEnabled(false);
    Panel3 = place(new Panel(c), "Panel3", 8, 40, 526, 526);
    Panel3->setColour(clWhite);
    Image_origin = place(new PictureBox(Panel3), "Image_origin", 2, 2, kSourceViewSize, kSourceViewSize);
    Image_origin->setMouseTracking(true);
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Button_vystred = button(c, "Button_vystred", QStringLiteral("Stred obrázka"), 920, 128, 81, 25, normal);
    Button_vystred->setEnabled(false);
    CheckBox_neg = place(new QCheckBox(QStringLiteral("Negatívny"), c), "CheckBox_neg", 856, 80, 81, 17);
    CheckBox_neg->setEnabled(false);
    TrackBar1 = trackBar(c, "TrackBar1", 0, 50, 35, 848, 184, 153, 25);
    TrackBar1->setEnabled(false);
    Button_vyvaz = button(c, "Button_vyvaz", QStringLiteral("Vyvážene"), 896, 264, 75, 25, normal);
    Button_vyvaz->setEnabled(false);
    Button_prec = button(c, "Button_prec", QStringLiteral("Prečítaj pamäť"), 856, 408, 137, 25, formFont(13, true));
    Button_jednotky = button(c, "Button_jednotky", QStringLiteral("Naformátuj"), 856, 440, 137, 25, formFont(13, true));
    TrackBar2 = trackBar(c, "TrackBar2", 128, 512, 496, 848, 232, 129, 25);
    CheckBox_zacvykres = place(new QCheckBox(QStringLiteral("začiatok vykresľovania bodov"), c), "CheckBox_zacvykres",
                               848, 576, 161, 17);
    for (QWidget* w :
         std::initializer_list<QWidget*>{RadioButton_vyrez, RadioButton_stretch, CheckBox_neg, CheckBox_zacvykres})
        fitText(w);

    // The menus: one line per menu and per item; each item's handler is connected below. The '&'
    // marks each caption's Alt key (shown underlined, not part of the text).
    Subor1 = menu(menuBar(), "Subor1", QStringLiteral("&Obrázok"));
    Vloobrzok1 = menuItem(Subor1, "Vloobrzok1", QStringLiteral("&Vložiť obrázok"));
    Vloobrzok1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveImageAction = menuItem(Subor1, "SaveImageAction", QStringLiteral("Uložiť &obraz pamäte (.bin)..."));
    OpenImageAction = menuItem(Subor1, "OpenImageAction", QStringLiteral("O&tvoriť obraz pamäte (.bin)..."));
    Ukoniprogram1 = menuItem(Subor1, "Ukoniprogram1", QStringLiteral("&Ukončiť program"));
    Ukoniprogram1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    Nastavenia1 = menu(menuBar(), "Nastavenia1", QStringLiteral("&Nastavenia"));
    Konverzia1 = menuItem(Nastavenia1, "Konverzia1", QStringLiteral("&Konverzia"));
    wheelMenu = menu(menuBar(), "wheelMenu", QStringLiteral("&Koleso"));
    rimTextAction = menuItem(wheelMenu, "rimTextAction", QStringLiteral("&Text na koleso…"));
    rideAction = menuItem(wheelMenu, "rideAction", QStringLiteral("&Simulácia jazdy…"));
    Pomoc1 = menu(menuBar(), "Pomoc1", QStringLiteral("&Pomoc"));
    Navod = menuItem(Pomoc1, "Navod", QStringLiteral("&Návod"));
    Navod->setShortcut(QKeySequence(Qt::Key_F1));
    OPrograme = menuItem(Pomoc1, "OPrograme", QStringLiteral("O &Programe"));
    for (QMenu* m : {Subor1, Nastavenia1, wheelMenu, Pomoc1})
        m->setFont(normal);
    menuBar()->setFont(normal);

    // FormCreate: the progress bar lives in panel 11 of the status bar, without a frame of its own.
    StatusBar1->drawPanel = [this](int panel, const QRect& rect) { StatusBar1DrawPanel(panel, rect); };
    StatusBar1DrawPanel(11, StatusBar1->panelRect(11));

    OpenDialog1 = [this] {
        const QStringList filters = openDialogFilters();
        QFileDialog dialog(this);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Qt's own dialog, which speaks Slovak; the desktop's would speak the desktop's language.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    SaveImageDialog = [this] { return chooseMemoryImageFile(this, true); };
    OpenImageDialog = [this] { return chooseMemoryImageFile(this, false); };
    ColorDialog1 = [this](TColor current) -> std::optional<TColor> {
        const QColor chosen =
            QColorDialog::getColor(toQColor(current), this, QString(), QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid())
            return std::nullopt;
        return fromQColor(chosen);
    };

    Timer1.onTimeout = [this] { guarded([this] { Timer1Timer(); }); };
    Timer2.onTimeout = [this] { guarded([this] { Timer2Timer(); }); };

    auto on = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    on(Button_Led, &QPushButton::clicked, &TMainForm::Button_LedClick);
    on(Button_pozadie, &QPushButton::clicked, &TMainForm::Button_pozadieClick);
    on(CheckBox_neg, &QCheckBox::clicked, &TMainForm::CheckBox_negClick);
    on(Ukoniprogram1, &QAction::triggered, &TMainForm::Ukoniprogram1Click);
    on(Vloobrzok1, &QAction::triggered, &TMainForm::Vloobrzok1Click);
    on(SaveImageAction, &QAction::triggered, &TMainForm::SaveImageActionClick);
    on(OpenImageAction, &QAction::triggered, &TMainForm::OpenImageActionClick);
    on(ScrollBar1, &QScrollBar::valueChanged, &TMainForm::ScrollBar1Change);
    on(ScrollBar2, &QScrollBar::valueChanged, &TMainForm::ScrollBar2Change);
    on(RadioButton_vyrez, &QRadioButton::clicked, &TMainForm::RadioButton_vyrezClick);
    on(RadioButton_stretch, &QRadioButton::clicked, &TMainForm::RadioButton_stretchClick);
    on(Button_vystred, &QPushButton::clicked, &TMainForm::Button_vystredClick);
    on(TrackBar1, &QSlider::valueChanged, &TMainForm::TrackBar1Change);
    on(TrackBar2, &QSlider::valueChanged, &TMainForm::TrackBar2Change);
    on(Button_vyvaz, &QPushButton::clicked, &TMainForm::Button_vyvazClick);
    on(Button_konverzia, &QPushButton::clicked, &TMainForm::Button_konverziaClick);
    on(Button_zvacs, &QPushButton::clicked, &TMainForm::Button_zvacsClick);
    on(Button_prec, &QPushButton::clicked, &TMainForm::Button_precClick);
    on(Button_jednotky, &QPushButton::clicked, &TMainForm::Button_jednotkyClick);
    on(Konverzia1, &QAction::triggered, &TMainForm::Konverzia1Click);
    on(rimTextAction, &QAction::triggered, &TMainForm::rimTextActionClick);
    on(rideAction, &QAction::triggered, &TMainForm::rideActionClick);
    on(Navod, &QAction::triggered, &TMainForm::NavodClick);
    on(OPrograme, &QAction::triggered, &TMainForm::OProgrameClick);
    // The marker switch has no handler of its own: the settings value follows the box.
    connect(CheckBox_zacvykres, &QCheckBox::toggled, this, [this](bool on) { settings.zaciatokVykreslovania = on; });
    connect(Image_origin, &PictureBox::mousePressed, this,
            [this](Qt::MouseButton b, int x, int y) { guarded([&] { Image_originMouseDown(b, x, y); }); });
    connect(Image_origin, &PictureBox::mouseMoved, this,
            [this](int x, int y) { guarded([&] { Image_originMouseMove(x, y); }); });
    connect(Image_origin, &PictureBox::mouseReleased, this,
            [this](Qt::MouseButton b, int x, int y) { guarded([&] { Image_originMouseUp(b, x, y); }); });
    connect(Image1, &PictureBox::mousePressed, this,
            [this](Qt::MouseButton b, int x, int y) { guarded([&] { Image1MouseDown(b, x, y); }); });

    adjustSize();
    setFixedSize(sizeHint());
}

TMainForm::~TMainForm() = default;

void TMainForm::setWindows(TFormZvacs* zvacs, TFormNastavenieKonverzie* nastavenie, TOProgForm* oprog)
{
    FormZvacs = zvacs;
    FormNastavenieKonverzie = nastavenie;
    OProgForm = oprog;
}

QStringList TMainForm::openDialogFilters()
{
    // The chooser's filter as description|patterns pairs. Each entry shows its description as it
    // stands; the patterns follow in the chooser's own notation, and the chooser hides them.
    static const QString filter = QStringLiteral(
        "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|JPEG Image File "
        "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced "
        "Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|PNG and GIF Images (*.png;*.gif)|*.png;*.gif");
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    return filters;
}

// ---- frame: status bar, progress, controls, timers --------------------------------------------

void TMainForm::StatusBar1DrawPanel(int panel, const QRect& rect)
{
    if (panel != 11)
        return;
    ProgressBar1->setGeometry(rect.left(), rect.top(), rect.width() - 15, rect.height());
}

void TMainForm::setProgress(int value)
{
    ProgressBar1->setValue(value);
    ProgressBar1->repaint();
}

void TMainForm::stepProgress()
{
    // Like a progress bar's step: past the end it starts over from the beginning.
    int next = ProgressBar1->value() + 10;
    if (next > ProgressBar1->maximum())
        next -= ProgressBar1->maximum() - ProgressBar1->minimum();
    setProgress(next);
}

void TMainForm::DisableControl(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             RadioButton_vyrez, RadioButton_stretch, CheckBox_neg, Button_vystred, Button_konverzia, Button_zvacs,
             Button_Led, Button_pozadie, Button_prec, Button_vyvaz, TrackBar1, Button_jednotky})
        w->setEnabled(enabled);
}

void TMainForm::Timer1Timer()
{
    DisableControl(false);
    upravObrazok();
    Timer1.stop();
    DisableControl(true);
}

void TMainForm::Timer2Timer()
{
    setProgress(0);
    Timer2.stop();
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    // A settings file that can't be read ends the show sequence; the report comes up once the
    // window is on the screen, over it.
    QString error;
    try {
        FormShow();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Neznáma chyba");
    }
    if (!error.isEmpty())
        QTimer::singleShot(0, this, [error] { showErrorReport(error); });
}

void TMainForm::FormShow()
{
    stredX = static_cast<std::uint16_t>(Image_vyrez->width() / 2);
    stredY = static_cast<std::uint16_t>(Image_vyrez->height() / 2);
    Label_stred_x->setText(QStringLiteral("x = 0"));
    Label_stred_y->setText(QStringLiteral("y = 0"));
    polomer = static_cast<std::uint16_t>(TrackBar1->value());
    nastaveniaZmenene = false;
    pracovnyAdresar = QDir::currentPath();
    selection.vyberAktivny = false;
    obrazokVlozeny = false;
    auto inner = [](QWidget* w) { return QRect(QPoint(1, 1), QPoint(w->width() - 2, w->height() - 2)); };
    bikeInside_ = inner(Image_bike);
    originInside_ = inner(Image_origin);
    twoColourInside_ = inner(Image_vyrez);

    NacitajNastavenia(); // a missing or bad file ends the show sequence here

    const TColor background = settings.conversion.farbaPozadia;
    Image_pozadie->canvas().fill(toQColor(background));
    Image_pozadie->changed();
    Image_LED->canvas().fill(toQColor(settings.conversion.farbaLED));
    Image_LED->changed();
    {
        QImage& bike = Image_bike->canvas();
        QPainter(&bike).fillRect(bikeInside_, toQColor(background));
        Image_bike->changed();
    }
    {
        QImage& origin = Image_origin->canvas();
        QPainter(&origin).fillRect(originInside_, Qt::white);
        Image_origin->changed();
        QImage& twoColour = Image_vyrez->canvas();
        QPainter(&twoColour).fillRect(twoColourInside_, Qt::white);
        Image_vyrez->changed();
    }
    nastaveniaStatusBar();
    Panel1->setColour(background);
    Panel2->setColour(background);
    vykresliKruznice();
    predStredX = stredX;
    predStredY = stredY;
    Label_pocet->setText(QString::number(TrackBar2->value()));
    Label_pocet->adjustSize();
    settings.bodyNaKruznicu = TrackBar2->value();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // The settings are written at every close. When that fails the error is reported and the window
    // closes all the same: the previous file is still intact, and the user is never locked in.
    guarded([this] { ZapisNastavenia(); });
    QMainWindow::closeEvent(e);
    e->accept();
}

void TMainForm::Ukoniprogram1Click() { close(); }

// ---- settings file --------------------------------------------------------------------------

void TMainForm::NacitajNastavenia()
{
    SettingsValues v = settings;
    v.bodyNaKruznicu = TrackBar2->value(); // a file that ends early leaves the track bar where it is
    auto apply = [&] {
        settings.conversion = v.conversion;
        CheckBox_zacvykres->setChecked(v.zaciatokVykreslovania); // its change sets the marker switch
        TrackBar2->setValue(v.bodyNaKruznicu); // clamps to 128..512; its change runs only on a real change
    };
    const std::filesystem::path folder(pracovnyAdresar.toStdU16String());
    try {
        loadSettingsFile(folder, v);
    } catch (...) {
        apply(); // the lines read before the failing one are in effect
        // The zeros the window goes on with are not what it saves at close (settingsfallback.h).
        settingsAtFailure_ = settings;
        settingsAtFailure_->bodyNaKruznicu = TrackBar2->value();
        SettingsValues standIn = startingSettings();
        try {
            loadSettingsFile(folder, standIn);
        } catch (...) {
        }
        standInSettings_ = standIn;
        throw;
    }
    apply();
}

void TMainForm::ZapisNastavenia()
{
    SettingsValues v = settings;
    v.bodyNaKruznicu = TrackBar2->value(); // the track bar's position, also before its first change
    if (settingsAtFailure_ && standInSettings_)
        v = settingsToSave(v, *settingsAtFailure_, *standInSettings_);
    saveSettingsFile(std::filesystem::path(pracovnyAdresar.toStdU16String()), v);
}

// ---- colours and the negative switch -----------------------------------------------------------

bool TMainForm::chooseColour(TColor& colour, PictureBox* swatch)
{
    const auto chosen = ColorDialog1(colour);
    if (!chosen)
        return false;
    colour = *chosen;
    swatch->canvas().fill(toQColor(colour));
    swatch->changed();
    return true;
}

void TMainForm::convertAfterColourChange()
{
    // Only a taken crop is converted again at once; otherwise a pending conversion is dropped and
    // the new colour shows with the next conversion that something else starts.
    if (obrazokVlozeny && selection.vyrezHotovy)
        Timer1.start();
    else
        Timer1.stop();
}

void TMainForm::Button_LedClick()
{
    if (!chooseColour(settings.conversion.farbaLED, Image_LED))
        return;
    convertAfterColourChange();
}

void TMainForm::Button_pozadieClick()
{
    if (!chooseColour(settings.conversion.farbaPozadia, Image_pozadie))
        return;
    const TColor background = settings.conversion.farbaPozadia;
    {
        QImage& bike = Image_bike->canvas();
        QPainter(&bike).fillRect(bikeInside_, toQColor(background));
        Image_bike->changed();
    }
    Panel1->setColour(background);
    Panel2->setColour(background);
    convertAfterColourChange();
}

void TMainForm::CheckBox_negClick()
{
    DisableControl(false);
    setProgress(30);
    Timer1.start();
}

// ---- picture loading and the source view -----------------------------------------------------

void TMainForm::Vloobrzok1Click()
{
    const QString path = OpenDialog1();
    if (path.isEmpty())
        return;
    loadPictureFile(path);
}

void TMainForm::loadPictureFile(const QString& path)
{
    setProgress(0);
    QImage picture = loadPicture(path); // throws with a clear text; nothing has changed yet
    zdrojovyObrazok = std::move(picture);
    ++pictureVersion_;

    // A new picture starts at its top-left corner, and the crop of the previous picture is dropped:
    // in the crop mode the fit goes back to the whole picture until a new crop is taken.
    const QSignalBlocker b1(ScrollBar1);
    const QSignalBlocker b2(ScrollBar2);
    ScrollBar1->setValue(0);
    ScrollBar2->setValue(0);
    selection.reset();
    vyrezObrazok.reset();
    if (RadioButton_vyrez->isChecked()) {
        RadioButton_stretch->setChecked(true);
        Image_origin->setCursor(Qt::ArrowCursor);
    }

    obrazokVlozeny = true; // the view copy below needs the new picture in place
    refreshSourceView();
    setProgress(50);
    auto setup = [](QScrollBar* s, int size) {
        if (const int maximum = sourceScrollMaximum(size)) {
            s->setMaximum(maximum);
            s->show();
            s->setEnabled(true);
        } else {
            s->hide();
            s->setEnabled(false);
        }
    };
    setup(ScrollBar1, zdrojovyObrazok.width());
    setup(ScrollBar2, zdrojovyObrazok.height());
    StatusBar1->setPanelText(0, QStringLiteral("Súbor>>  ") + QFileInfo(path).fileName());
    RadioButton_vyrez->setEnabled(true);
    Button_konverzia->setEnabled(true);
    RadioButton_stretch->setEnabled(true);
    Timer1.start();
    moveCentre(Image_vyrez->width() / 2, Image_vyrez->height() / 2); // back to the middle
}

void TMainForm::refreshSourceView()
{
    if (zdrojovyObrazok.isNull())
        return;
    obdlznikZdroja =
        sourceViewRect(zdrojovyObrazok.width(), zdrojovyObrazok.height(), ScrollBar1->value(), ScrollBar2->value());
    const PictureRect& r = obdlznikZdroja;
    // The view holds the shown part only: the rubber band is drawn on that copy.
    Image_origin->setPicture(zdrojovyObrazok.copy(r.x, r.y, r.width, r.height));
}

void TMainForm::ScrollBar1Change() { refreshSourceView(); }
void TMainForm::ScrollBar2Change() { refreshSourceView(); }

// ---- fit modes and the crop -----------------------------------------------------------------

void TMainForm::RadioButton_vyrezClick()
{
    if (!RadioButton_vyrez->isChecked())
        return;
    Image_origin->setCursor(Qt::CrossCursor);
    Image_vyrez->setStretch(true);
    if (selection.vyrezHotovy) {
        setProgress(50);
        Timer1.start();
    }
}

void TMainForm::RadioButton_stretchClick()
{
    if (!RadioButton_stretch->isChecked())
        return;
    Image_vyrez->setStretch(true);
    Image_origin->setCursor(Qt::ArrowCursor);
    Timer1.start();
    setProgress(50);
}

void TMainForm::Image_originMouseDown(Qt::MouseButton button, int x, int y)
{
    if (obrazokVlozeny) {
        const auto press = selection.press(button == Qt::LeftButton, RadioButton_vyrez->isChecked(), x, y,
                                           obdlznikZdroja.width, obdlznikZdroja.height);
        if (press == CropSelection::Press::Cancelled)
            refreshSourceView();
    }
    StatusBar1->setPanelText(1, QStringLiteral("x0: ") + QString::number(x));
    StatusBar1->setPanelText(2, QStringLiteral("y0: ") + QString::number(y));
}

void TMainForm::Image_originMouseMove(int x, int y)
{
    if (obrazokVlozeny && selection.move(RadioButton_vyrez->isChecked(), x, y)) {
        refreshSourceView();
        drawRubberBand(viewOf(Image_origin->canvas()), selection.vyberX0, selection.vyberY0, selection.vyberX1,
                       selection.vyberY1, clRed);
        Image_origin->changed();
    }
    StatusBar1->setPanelText(3, QStringLiteral("x: ") + QString::number(x));
    StatusBar1->setPanelText(4, QStringLiteral("y: ") + QString::number(y));
}

void TMainForm::Image_originMouseUp(Qt::MouseButton, int, int)
{
    const CropSelection::Release released = selection.release();
    if (!released.ended)
        return;
    if (released.crop) {
        // Taken from the picture under the view, not from the view with the rubber band on it.
        vyrezObrazok = takeCrop(subView(constViewOf(zdrojovyObrazok), obdlznikZdroja), *released.crop);
        ++pictureVersion_;
        setProgress(50);
        Timer1.start();
    } else {
        // Too small to copy any pixel: no crop is taken and the previous one stays.
        refreshSourceView();
    }
}

// ---- the two-colour conversion ----------------------------------------------------------------

void TMainForm::upravObrazok()
{
    nastaveniaZmenene = true;
    try {
        const bool crop = RadioButton_vyrez->isChecked();
        ImageView source;
        if (crop && vyrezObrazok)
            source = vyrezObrazok->view();
        else if (!crop && !zdrojovyObrazok.isNull())
            source = constViewOf(zdrojovyObrazok);
        if (source.isNull())
            throw std::runtime_error("no source picture");
        // Only the 266 x 266 pixels the view's stretch takes are converted.
        const Bitmap view = twoColourView(source, settings.conversion, CheckBox_neg->isChecked());
        Panel1->setColour(settings.conversion.farbaPozadia);
        Image_vyrez->setPicture(toQImage(view));
        setProgress(100);
        Timer2.start();
        emit pictureConverted();
    } catch (...) {
        setProgress(0);
        Timer1.stop();
        showMessage(this, QString::fromUtf8(kApplicationTitle),
                    QStringLiteral("Nevložili ste obrázok na spracovanie! Obrázok vložíte v hlavnom menu v položke "
                                   "\"Obrázok\" a \"Vložiť obrázok\"."));
    }
}

void TMainForm::nastaveniaStatusBar()
{
    const ConversionSettings& c = settings.conversion;
    StatusBar1->setPanelText(6, QStringLiteral("R: ") + QString::number(c.prahR));
    StatusBar1->setPanelText(7, QStringLiteral("G: ") + QString::number(c.prahG));
    StatusBar1->setPanelText(8, QStringLiteral("B: ") + QString::number(c.prahB));
    static const char* const names[] = {"dvojzložková", "R /\\ G /\\ B - AND", "R \\/ G \\/ B - OR",
                                        "R xor G xor B - XOR"};
    if (c.metoda <= 3)
        StatusBar1->setPanelText(9, QStringLiteral("Metóda: ") + QString::fromUtf8(names[c.metoda]));
}

// ---- ring geometry and overlay --------------------------------------------------------------

void TMainForm::drawRingOverlay(int x, int y, TColor colour)
{
    // The overlay's bitmap is made at the first drawing, all white: fully see-through.
    if (overlay_.width() == 0)
        overlay_ = Bitmap(Image1->width(), Image1->height(), clWhite);
    drawRingFigure(overlay_.view(), x, y, polomer, colour);
    Image1->setPicture(toQImage(overlay_));
}

void TMainForm::vykresliKruznice() { drawRingOverlay(stredX, stredY, clRed); }

void TMainForm::zmazKruznice() { drawRingOverlay(predStredX, predStredY, clWhite); }

void TMainForm::moveCentre(int x, int y)
{
    zmazKruznice();
    stredX = static_cast<std::uint16_t>(x);
    stredY = static_cast<std::uint16_t>(y);
    // Offsets from the middle of the view: right of and above it are positive.
    Label_stred_x->setText(QStringLiteral("x = ") + QString::number(int(stredX) - Image_vyrez->width() / 2));
    Label_stred_y->setText(QStringLiteral("y = ") + QString::number(Image_vyrez->height() / 2 - int(stredY)));
    Label_stred_x->adjustSize();
    Label_stred_y->adjustSize();
    vykresliKruznice();
    predStredX = stredX;
    predStredY = stredY;
}

void TMainForm::Image1MouseDown(Qt::MouseButton, int x, int y)
{
    moveCentre(std::clamp(x, 0, Image1->width() - 1), std::clamp(y, 0, Image1->height() - 1));
}

void TMainForm::Button_vystredClick() { moveCentre(Image_vyrez->width() / 2, Image_vyrez->height() / 2); }

void TMainForm::TrackBar1Change()
{
    zmazKruznice();
    polomer = static_cast<std::uint16_t>(TrackBar1->value());
    vykresliKruznice();
    predStredX = stredX;
    predStredY = stredY;
}

void TMainForm::TrackBar2Change()
{
    settings.bodyNaKruznicu = TrackBar2->value();
    Label_pocet->setText(QString::number(settings.bodyNaKruznicu));
    Label_pocet->adjustSize();
}

void TMainForm::Button_vyvazClick()
{
    TrackBar1->setValue(35);
    TrackBar2->setValue(496);
}

int TMainForm::pointsPerCircle()
{
    // Unset only when the settings file could not be read at start; the track bar always holds a
    // valid count, so take it as its change would.
    if (settings.bodyNaKruznicu == 0)
        TrackBar2Change();
    return settings.bodyNaKruznicu;
}

WheelGeometry TMainForm::wheelGeometry() const
{
    WheelGeometry g;
    g.centreX = stredX;
    g.centreY = stredY;
    g.radius = TrackBar1->value();
    return g;
}

// ---- polar sampling and the memory image ------------------------------------------------------

void TMainForm::prekonvertujNaBajty() { orbisko::prekonvertujNaBajty(bity, device.bajty); }

void TMainForm::prekonvertujNaBity() { orbisko::prekonvertujNaBity(device.precitaneBajty.data(), precitaneBity); }

void TMainForm::Button_konverziaClick()
{
    DisableControl(false);
    stepProgress();
    upravObrazok();
    for (int i = 0; i < 5; ++i)
        stepProgress();
    pointsPerCircle();
    stepProgress();
    // The two-colour view as it stands (white when no conversion has filled it), sampled along
    // the rings and packed into the memory image.
    Bitmap preview;
    convertToWheel(constViewOf(Image_vyrez->picture()), wheelGeometry(), settings, bity, device.bajty, preview);
    DisableControl(true);
    Image_bike->setPicture(toQImage(preview));
    lastImageRead_ = false;
    held_.converted(conversionInputs());
    setProgress(100);
    Timer2.start();
}

void TMainForm::drawReadBackWheel()
{
    DisableControl(false);
    stepProgress();
    stepProgress();
    stepProgress();
    pointsPerCircle();
    Bitmap preview;
    drawMemoryImage(device.precitaneBajty.data(), settings, precitaneBity, preview);
    if (readBackMarks_)
        markCells(*readBackMarks_, settings, markColour(settings.conversion.farbaLED, settings.conversion.farbaPozadia),
                  preview);
    readBackMarks_.reset();
    if (obrazokVlozeny)
        DisableControl(true);
    Button_prec->setEnabled(true);
    Button_jednotky->setEnabled(true);
    Image_bike->setPicture(toQImage(preview));
    lastImageRead_ = true;
    device.citanieHotove = false;
    Timer2.start();
}

// ---- the display: write, read, format -----------------------------------------------------------

void TMainForm::Button_zvacsClick()
{
    // What is written is what the window shows: a memory image of an earlier picture or of other
    // settings, or none at all yet, is made anew first.
    if (obrazokVlozeny && held_.writeNeedsConversion(conversionInputs()))
        Button_konverziaClick();
    const int before = FormZvacs->engine().completedTransmissions();
    writeOrFormat(false);
    if (FormZvacs->engine().completedTransmissions() > before)
        held_.written(device.bajty);
}

void TMainForm::Button_jednotkyClick()
{
    const int before = FormZvacs->engine().completedTransmissions();
    writeOrFormat(true);
    if (FormZvacs->engine().completedTransmissions() > before)
        held_.formatted();
    Button_jednotky->setEnabled(true);
    Button_prec->setEnabled(true);
}

void TMainForm::writeOrFormat(bool format)
{
    device.citanieHotove = false;
    FormZvacs->ComLed3->hide();
    FormZvacs->setWindowTitle(format ? QStringLiteral("Formátovanie pamäte EEPROM")
                                     : QStringLiteral("Nahrávanie obrázka do pamäte"));
    DisableControl(false);
    device.rezimZapisu = true;
    device.rezimFormatovania = format;
    FormZvacs->exec();
    if (obrazokVlozeny)
        DisableControl(true);
    restoreWriteButton();
}

void TMainForm::Button_precClick()
{
    FormZvacs->ComLed3->show();
    device.citanieHotove = false;
    FormZvacs->setWindowTitle(QStringLiteral("Prečítaj pamäť"));
    FormZvacs->Button_nahraj->setEnabled(false);
    device.rezimZapisu = false;
    device.rezimFormatovania = false;
    DisableControl(false);
    const int before = FormZvacs->engine().completedReads();
    FormZvacs->exec();
    if (FormZvacs->engine().completedReads() > before && device.citanieHotove) {
        held_.readCompleted();
        compareReadBack();
    }
    if (device.citanieHotove)
        drawReadBackWheel();
    if (obrazokVlozeny)
        DisableControl(true);
    Button_prec->setEnabled(true);
    Button_jednotky->setEnabled(true);
    restoreWriteButton();
}

// ---- settings dialog, help, about ---------------------------------------------------------------

void TMainForm::Konverzia1Click()
{
    FormNastavenieKonverzie->exec();
    nastaveniaStatusBar();
    if (nastaveniaZmenene && obrazokVlozeny) {
        setProgress(50);
        Timer1.start();
    }
    nastaveniaZmenene = false;
}

void TMainForm::rimTextActionClick()
{
    if (!rimTextDialog_) {
        rimTextDialog_ = new RimTextDialog(this);
        connect(rimTextDialog_, &RimTextDialog::applied, this, &TMainForm::useRimText);
    }
    rimTextDialog_->setWheel(pointsPerCircle(), settings.conversion.farbaPozadia, settings.conversion.farbaLED,
                             settings.zaciatokVykreslovania);
    rimTextDialog_->exec();
}

void TMainForm::useRimText(const BitGrid& bits)
{
    bity = bits;
    prekonvertujNaBajty();
    pointsPerCircle();
    Bitmap preview;
    drawReadBack(bity, settings, preview);
    Image_bike->setPicture(toQImage(preview));
    lastImageRead_ = false;
    held_.opened(); // written as it is, not converted over by a picture loaded before
    // The text can be written even before any picture was loaded.
    Button_zvacs->setEnabled(true);
}

void TMainForm::rideActionClick()
{
    if (!rideWindow_)
        rideWindow_ = new RideWindow(this);
    const std::uint8_t* image = lastImageRead_ ? device.precitaneBajty.data() : device.bajty.data();
    rideWindow_->setImage(image, pointsPerCircle(), settings.conversion.farbaPozadia, settings.conversion.farbaLED);
    rideWindow_->show();
    rideWindow_->raise();
    rideWindow_->activateWindow();
}

void TMainForm::NavodClick()
{
    // The manual is looked up in the current folder at the moment of the click; when it is not
    // there, nothing happens.
    const QString manual = QDir::current().absoluteFilePath(QStringLiteral("Rotalum.mht"));
    if (QFileInfo::exists(manual))
        QDesktopServices::openUrl(QUrl::fromLocalFile(manual));
}

void TMainForm::OProgrameClick() { OProgForm->exec(); }

} // namespace orbisko
