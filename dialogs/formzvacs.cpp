#include "formzvacs.h"

#include "errorreport.h"
#include "eventpumpingclock.h"
#include "formlayout.h"
#include "portlist.h"
#include "ports.h"
#include "qttimer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyle>
#include <QScreen>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace orbisko {

// ---- The port box ----------------------------------------------------------------------------

namespace {

constexpr int kSummaryRole = Qt::UserRole + 1;
const char* const kLastPortKey = "transfer/port";

// Shows a port's summary beside its name in the list that drops down; the box itself shows the
// name only, which is what the port opens.
class PortItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString summary = index.data(kSummaryRole).toString();
        if (!summary.isEmpty())
            option->text += QStringLiteral("  –  ") + summary;
    }
};

QSettings userSettings() { return QSettings(QStringLiteral("Orbisko"), QStringLiteral("Orbisko")); }

} // namespace

void fillPortBox(QComboBox* box, const std::vector<PortChoice>& ports, const QString& last)
{
    box->clear();
    if (!dynamic_cast<PortItemDelegate*>(box->itemDelegate()))
        box->setItemDelegate(new PortItemDelegate(box));
    int widest = 160;
    const QFontMetrics metrics(box->view()->font());
    for (const PortChoice& p : ports) {
        box->addItem(p.name);
        const int i = box->count() - 1;
        box->setItemData(i, p.summary, kSummaryRole);
        if (!p.summary.isEmpty())
            box->setItemData(i, p.summary, Qt::ToolTipRole);
        widest = std::max(widest, metrics.horizontalAdvance(p.name + QStringLiteral("  –  ") + p.summary) + 24);
    }
    // The list is wider than the box: names and descriptions must be readable when it drops down.
    box->view()->setMinimumWidth(std::max(box->view()->minimumWidth(), std::min(widest, 600)));
    const int at = last.isEmpty() ? -1 : box->findText(last);
    if (at >= 0)
        box->setCurrentIndex(at);
    else if (!last.isEmpty())
        box->setEditText(last);
    else if (box->count() > 0)
        box->setCurrentIndex(0);
}

std::vector<PortChoice> systemPortChoices()
{
    std::vector<PortChoice> choices;
#ifdef Q_OS_WIN
    choices.push_back({QStringLiteral("COM1"), QString()});
    choices.push_back({QStringLiteral("COM2"), QString()});
#endif
    for (const SerialPortDescription& port : listSerialPorts()) {
        if (std::any_of(choices.begin(), choices.end(), [&](const PortChoice& c) { return c.name == port.name; }))
            continue;
        choices.push_back({port.name, portSummary(port)});
    }
    return choices;
}

QString lastUsedPort() { return userSettings().value(QLatin1String(kLastPortKey)).toString(); }

void rememberPort(const QString& name)
{
    QSettings settings = userSettings();
    settings.setValue(QLatin1String(kLastPortKey), name);
}

// ---- The window ----------------------------------------------------------------------------

namespace {

// Labels keep their place, height and character height. When the fallback face is wider than the
// one they were laid out for, the text takes the face's narrow variant, where there is one, so that
// it keeps clear of the lamp beside it; what still does not fit grows the label. A label never
// shrinks below its given width.
void fit(QLabel* l, int width)
{
    const QFont design = l->property("designFont").value<QFont>();
    l->setFont(design);
    static const QString narrow = QStringLiteral("Nimbus Sans Narrow");
    if (l->sizeHint().width() > width && design.family() != narrow && QFontDatabase::hasFamily(narrow)) {
        QFont f = design;
        f.setFamily(narrow);
        l->setFont(f);
    }
    l->resize(std::max(width, l->sizeHint().width()), l->height());
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QFont& font, int x, int y, int width,
              int height)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setProperty("designFont", font);
    place(l, name, x, y, width, height);
    fit(l, width);
    return l;
}

// The port box is narrow (65 pixels) for names such as rfc2217://127.0.0.1:7192. While it is not
// being edited it shows the start of its text, its tooltip shows the whole text, and its list drops
// down as wide as the longest entry, whatever fills it later.
void fitPortBox(QComboBox* box)
{
    QLineEdit* edit = box->lineEdit();
    auto showStart = [box, edit] {
        box->setToolTip(edit->text());
        if (!edit->hasFocus())
            edit->setCursorPosition(0);
    };
    QObject::connect(box, &QComboBox::editTextChanged, box, showStart);
    QObject::connect(edit, &QLineEdit::editingFinished, box, showStart);
    auto widenList = [box] {
        const QFontMetrics metrics(box->view()->font());
        int widest = 0;
        for (int i = 0; i < box->count(); ++i) {
            // As the list shows the entry: the name, and what the system knows of the port.
            QString shown = box->itemText(i);
            const QString summary = box->itemData(i, kSummaryRole).toString();
            if (!summary.isEmpty())
                shown += QStringLiteral("  –  ") + summary;
            widest = std::max(widest, metrics.horizontalAdvance(shown));
        }
        const int room = box->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 24; // bar, margins, frame
        box->view()->setMinimumWidth(std::max(160, widest + room));
    };
    QAbstractItemModel* model = box->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, box, widenList);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, box, widenList);
    QObject::connect(model, &QAbstractItemModel::modelReset, box, widenList);
    QObject::connect(model, &QAbstractItemModel::dataChanged, box, widenList);
    widenList();
    showStart();
}

constexpr int kLabelPortWidth = 41;
constexpr int kLabelPripWidth = 60;

QString qs(const std::string& s) { return QString::fromStdString(s); }

TFormZvacs::Platform withDefaults(TFormZvacs::Platform p)
{
    if (!p.openPort)
        p.openPort = [](const std::string& name) { return openablePort(name); };
    if (!p.clock)
        p.clock = std::make_unique<EventPumpingClock>();
    if (!p.timerPrecitane)
        p.timerPrecitane = std::make_unique<QtOneShotTimer>(kCompletionMs);
    if (!p.timerChyba)
        p.timerChyba = std::make_unique<QtOneShotTimer>(kTimeoutMs);
    return p;
}

} // namespace

TFormZvacs::TFormZvacs(DeviceData& data, QWidget* parent) : TFormZvacs(data, Platform{}, parent) {}

TFormZvacs::TFormZvacs(DeviceData& data, Platform platform, QWidget* parent)
    : QDialog(parent), platform_(withDefaults(std::move(platform)))
{
    setObjectName(QStringLiteral("FormZvacs"));
    setWindowTitle(QStringLiteral("Nahrávanie obrázka do pamäte"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(formFont(11));
    setFixedSize(634, 87);
    buildControls();
    windowText_ = Label_stav->palette().color(QPalette::WindowText);

    Timer_precitane = platform_.timerPrecitane.get();
    Timer_chyba = platform_.timerChyba.get();
    engine_ = std::make_unique<TransferEngine>(data, platform_.openPort, *platform_.clock, *platform_.timerPrecitane,
                                               *platform_.timerChyba, static_cast<TransferView&>(*this));
    showAll(engine_->state());

    connect(Button_connect, &QPushButton::clicked, this, &TFormZvacs::Button_connectClick);
    connect(Button_zavri, &QPushButton::clicked, this, &TFormZvacs::Button_zavriClick);
    connect(Button_nahraj, &QPushButton::clicked, this, &TFormZvacs::Button_nahrajClick);
}

TFormZvacs::~TFormZvacs()
{
    engine_.reset(); // before the clock and timers it uses
}

void TFormZvacs::buildControls()
{
    const QFont bold13 = formFont(13, true);
    const QFont normal = formFont(11);
    const QFont normal13 = formFont(13);

    Label6 = label(this, "Label6", QStringLiteral("Stav:"), bold13, 32, 5, 36, 16);
    Label_stav = new QLabel(this);
    Label_stav->setObjectName(QStringLiteral("Label_stav"));
    Label_stav->setFont(normal13);
    Label_stav->move(72, 5);
    Label_stav->adjustSize();
    Label13 = label(this, "Label13", QStringLiteral("0%"), bold13, 8, 26, 22, 16);
    ProgressBar1 = place(new QProgressBar(this), "ProgressBar1", 32, 24, 553, 21);
    ProgressBar1->setTextVisible(false);
    Label14 = label(this, "Label14", QStringLiteral("100%"), bold13, 592, 26, 38, 16);
    Label15 = label(this, "Label15", QStringLiteral("Sériový port:"), normal, 3, 60, 59, 13);

    ComboBox1 = place(new QComboBox(this), "ComboBox1", 68, 56, 65, 21);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    fillPortBox(ComboBox1, systemPortChoices(), lastUsedPort());
    fitPortBox(ComboBox1);

    Button_connect = place(new QPushButton(this), "Button_connect", 144, 54, 75, 25);
    ComLed1 = place(new Lamp(Lamp::Kind::Yellow, this), "ComLed1", 224, 56, 25, 25);
    Label_port = label(this, "Label_port", QString(), normal, 246, 62, kLabelPortWidth, 13);
    ComLed2 = place(new Lamp(Lamp::Kind::Yellow, this), "ComLed2", 288, 56, 25, 25);
    Label_prip = label(this, "Label_prip", QString(), normal, 319, 62, kLabelPripWidth, 13);
    ComLed3 = place(new Lamp(Lamp::Kind::Green, this), "ComLed3", 376, 56, 25, 25);
    Button_zavri = place(new QPushButton(QStringLiteral("Zavri okno"), this), "Button_zavri", 424, 54, 75, 25);
    Button_nahraj = place(new QPushButton(this), "Button_nahraj", 509, 54, 81, 25);
    // The lamps' boxes overlap the labels' ends; the text stays on top.
    Label_port->raise();
    Label_prip->raise();
    for (QPushButton* b : {Button_connect, Button_zavri, Button_nahraj})
        b->setAutoDefault(false); // Enter in the port box must not press a button
}

// ---- Handlers --------------------------------------------------------------------------------

void TFormZvacs::FormShow()
{
    guarded([this] {
        // The read command may have switched Button_nahraj off directly before showing the
        // dialog: the engine takes the button as it is now.
        engine_->setNahrajEnabled(!Button_nahraj->testAttribute(Qt::WA_Disabled));
        engine_->FormShow();
    });
}

void TFormZvacs::Button_connectClick()
{
    guarded([this] {
        const bool wasOpen = engine_->portOpen();
        engine_->Button_connectClick();
        if (!wasOpen && engine_->portOpen())
            rememberPort(ComboBox1->currentText());
    });
}
void TFormZvacs::Button_zavriClick()
{
    guarded([this] { engine_->Button_zavriClick(); });
}
void TFormZvacs::Button_nahrajClick()
{
    guarded([this] { engine_->Button_nahrajClick(); });
}

void TFormZvacs::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    centreOnScreen(this);
    FormShow();
}

void TFormZvacs::reject() {}

// ---- TransferView ----------------------------------------------------------------------------

std::string TFormZvacs::portText() const { return ComboBox1->currentText().toStdString(); }

void TFormZvacs::changed(Control what, const TransferState& s)
{
    switch (what) {
    case Control::LabelStav: {
        QPalette p = Label_stav->palette();
        p.setColor(QPalette::WindowText, s.labelStavColour == StatusColour::Green ? QColor(0, 128, 0) : windowText_);
        Label_stav->setPalette(p);
        Label_stav->setText(qs(s.labelStav));
        Label_stav->adjustSize();
        break;
    }
    case Control::LabelPort:
        Label_port->setText(qs(s.labelPort));
        fit(Label_port, kLabelPortWidth);
        break;
    case Control::LabelPrip:
        Label_prip->setText(qs(s.labelPrip));
        fit(Label_prip, kLabelPripWidth);
        break;
    case Control::ButtonConnect:
        Button_connect->setText(qs(s.connectCaption));
        Button_connect->setEnabled(s.connectEnabled);
        break;
    case Control::ButtonZavri:
        Button_zavri->setEnabled(s.zavriEnabled);
        break;
    case Control::ButtonNahraj:
        Button_nahraj->setText(qs(s.nahrajCaption));
        Button_nahraj->setEnabled(s.nahrajEnabled);
        break;
    case Control::ComboBox1:
        ComboBox1->setEnabled(s.comboEnabled);
        break;
    case Control::ProgressBar1:
        ProgressBar1->setRange(s.progressMin, s.progressMax);
        // A read counts one past its last byte: shown as a full bar.
        ProgressBar1->setValue(std::clamp(s.progressPosition, s.progressMin, s.progressMax));
        ProgressBar1->repaint(); // at once: a transmission moves it frame by frame
        break;
    case Control::ComLed1:
        ComLed1->setLit(s.comLed1);
        break;
    case Control::ComLed2:
        ComLed2->setLit(s.comLed2);
        break;
    case Control::ComLed3:
        ComLed3->setLit(s.comLed3);
        break;
    }
}

void TFormZvacs::showAll(const TransferState& s)
{
    for (Control c : {Control::LabelStav, Control::LabelPort, Control::LabelPrip, Control::ButtonConnect,
                      Control::ButtonZavri, Control::ButtonNahraj, Control::ComboBox1, Control::ProgressBar1,
                      Control::ComLed1, Control::ComLed2, Control::ComLed3})
        changed(c, s);
}

void TFormZvacs::showMessage(const std::string& text)
{
    orbisko::showMessage(this, QApplication::applicationName(), qs(text));
}

void TFormZvacs::closeDialog() { done(QDialog::Rejected); }

void TFormZvacs::reportError(std::exception_ptr error)
{
    guarded([&error] { std::rethrow_exception(error); });
}

} // namespace orbisko
