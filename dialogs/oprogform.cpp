#include "oprogform.h"

#include "formlayout.h"

#include "orbisko_version.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>

#ifndef ORBISKO_WEB
#define ORBISKO_WEB "https://orbisko.example.org"
#endif
#ifndef ORBISKO_MAIL
#define ORBISKO_MAIL "orbisko@example.org"
#endif
#ifndef ORBISKO_GREETING
#define ORBISKO_GREETING "Dobrý deň, píšem Vám ohľadom programu Orbisko."
#endif

// The pictures live in the resources of the windows' library; a static library's resources
// are registered by hand.
static void registerResources() { Q_INIT_RESOURCE(orbisko); }

namespace orbisko {

// ---- The link label ------------------------------------------------------------------------

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent)
{
    setMouseTracking(true); // moves arrive without a pressed button
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseMoveEvent(QMouseEvent* e)
{
    QLabel::mouseMoveEvent(e);
    emit mouseMoved();
}

void LinkLabel::enterEvent(QEnterEvent* e)
{
    QLabel::enterEvent(e);
    emit mouseEntered();
}

void LinkLabel::leaveEvent(QEvent* e)
{
    QLabel::leaveEvent(e);
    emit mouseLeft();
}

void LinkLabel::mousePressEvent(QMouseEvent* e)
{
    QLabel::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        pressed_ = true;
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const bool click = pressed_ && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click)
        emit clicked();
}

// ---- The values and the mail address -------------------------------------------------------

QString webAddress() { return QString::fromUtf8(ORBISKO_WEB); }
QString authorMail() { return QString::fromUtf8(ORBISKO_MAIL); }
QString mailGreeting() { return QString::fromUtf8(ORBISKO_GREETING); }

QString mailText(const QString& address, const QString& subject, const QString& greeting)
{
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + subject + QStringLiteral("&body=") +
           greeting;
}

QUrl mailUrl(const QString& address, const QString& subject, const QString& greeting)
{
    // A header value of a mailto address may hold the unreserved characters and these
    // delimiters as they are; everything else is written as %XX of its UTF-8 bytes. '+' is
    // encoded too, as some mail programs read it as a space.
    static const QByteArray valueKeeps = "!$'()*,;:@";
    static const QByteArray addressKeeps = "!$'*+,;=:@";
    const QByteArray encoded = QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(address, addressKeeps) +
                               QByteArrayLiteral("?subject=") + QUrl::toPercentEncoding(subject, valueKeeps) +
                               QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(greeting, valueKeeps);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QColor labelColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// ---- The window ----------------------------------------------------------------------------

namespace {

constexpr int kClientWidth = 455;
constexpr int kClientHeight = 614;
constexpr int kPictureWidth = 103;
constexpr int kPictureHeight = 120;

QLabel* text(QWidget* parent, const char* name, const QString& s, const QFont& font, int x, int y, int width,
             int height, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    auto* l = new QLabel(s, parent);
    l->setFont(font);
    l->setAlignment(align);
    l->setWordWrap(true);
    return place(l, name, x, y, width, height);
}

void setColour(QLabel* label, TColor c)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(redOf(c), greenOf(c), blueOf(c)));
    label->setPalette(p);
}

// The web address as the link shows it: without the scheme and a closing slash, cut with an
// ellipsis where it would run past the window's edge.
QString shownWebAddress(const QFont& font, int room)
{
    QString s = webAddress();
    for (const char* scheme : {"https://", "http://"})
        if (s.startsWith(QLatin1String(scheme)))
            s.remove(0, int(qstrlen(scheme)));
    if (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return QFontMetrics(font).elidedText(s, Qt::ElideRight, room);
}

// The six wheels: what Orbisko drew from six small pictures of ours.
constexpr std::array<const char*, 6> kPictures = {
    ":/about/smajlik.png", ":/about/hviezda.png", ":/about/orbisko.png",
    ":/about/srdce.png",   ":/about/slnko.png",   ":/about/bicykel.png",
};
constexpr std::array<QPoint, 6> kPicturePlaces = {
    QPoint(8, 72), QPoint(120, 72), QPoint(232, 72), QPoint(344, 72), QPoint(88, 360), QPoint(280, 360),
};

} // namespace

TOProgForm::TOProgForm(QWidget* parent) : QDialog(parent)
{
    ::registerResources();
    setObjectName(QStringLiteral("OProgForm"));
    setWindowTitle(QStringLiteral("O programe - Orbisko"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(formFont(11));
    setFixedSize(kClientWidth, kClientHeight);

    const QFont normal = formFont(11);
    Label1 = text(this, "Label1", QStringLiteral("Orbisko " ORBISKO_VERSION_TEXT), formFont(24, true), 8, 10, 439, 30,
                  Qt::AlignHCenter);
    Label2 = text(this, "Label2", QStringLiteral("Konverzia obrázkov na Rotalum – svetelný displej na kolese bicykla"),
                  normal, 8, 46, 439, 14, Qt::AlignHCenter);
    Label3 = text(this, "Label3", QStringLiteral("Orbisko je voľne šíriteľný program (freeware)."), formFont(11, true),
                  8, 198, 439, 16, Qt::AlignHCenter);

    for (int i = 0; i < 6; ++i) {
        const QByteArray name = "Image" + QByteArray::number(i + 1);
        QLabel* p = place(new QLabel(this), name.constData(), kPicturePlaces[i].x(), kPicturePlaces[i].y(),
                          kPictureWidth, kPictureHeight);
        p->setAlignment(Qt::AlignCenter);
        const QPixmap picture(QString::fromLatin1(kPictures[i]));
        if (!picture.isNull())
            p->setPixmap(picture.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        obrazky[i] = p;
    }

    Label4 = text(this, "Label4", QStringLiteral("Webová stránka programu:"), formFont(12, true), 8, 222, 274, 18,
                  Qt::AlignRight | Qt::AlignVCenter);

    Label15 = new LinkLabel(this);
    Label15->setObjectName(QStringLiteral("Label15"));
    Label15->setFont(formFont(16));
    Label15->setText(shownWebAddress(Label15->font(), kClientWidth - 288 - 4));
    Label15->setToolTip(webAddress());
    Label15->move(288, 222);
    Label15->adjustSize();
    setColour(Label15, clBlue);

    Label5 = text(this, "Label5",
                  QStringLiteral("Ďakujeme autorom knižníc a nástrojov, na ktorých Orbisko stojí:\n"
                                 "Qt 6 – okná, obrázky a sériový port\n"
                                 "librsvg a cairo – vykresľovanie metasúborov\n"
                                 "libemf2svg – metasúbory EMF,  libwmf – metasúbory WMF\n"
                                 "GoogleTest a Google Benchmark – testy a merania\n"
                                 "písma URW base35 a DejaVu,  ImageMagick – obrázky tohto okna"),
                  normal, 16, 250, 431, 100, Qt::AlignHCenter | Qt::AlignTop);
    Label6 =
        text(this, "Label6", QStringLiteral("Tieto kolesá nakreslil sám Orbisko zo šiestich jednoduchých obrázkov."),
             normal, 195, 372, 81, 96, Qt::AlignCenter);
    Label7 = text(this, "Label7",
                  QStringLiteral("Program napísali a udržiavajú vývojári projektu Orbisko. Ďakujeme všetkým, ktorí "
                                 "ho skúšajú na svojich kolesách a posielajú nám pripomienky."),
                  normal, 16, 492, 423, 44, Qt::AlignHCenter | Qt::AlignTop);
    Label8 = text(this, "Label8", QStringLiteral("Pripomienky a nápady posielajte na adresu:"), formFont(12, true), 16,
                  552, 360, 18, Qt::AlignLeft | Qt::AlignVCenter);

    Label19 = new LinkLabel(this);
    Label19->setObjectName(QStringLiteral("Label19"));
    Label19->setFont(formFont(19));
    Label19->setText(QFontMetrics(Label19->font()).elidedText(authorMail(), Qt::ElideRight, 384 - 16 - 8));
    Label19->setToolTip(authorMail());
    Label19->move(16, 574);
    Label19->adjustSize();

    Button_zavriOkno = place(new QPushButton(QStringLiteral("Zavri okno"), this), "Button_zavriOkno", 384, 576, 65, 25);

    openAddress = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    connect(Label15, &LinkLabel::mouseMoved, this, &TOProgForm::Label15MouseMove);
    connect(Label15, &LinkLabel::mouseLeft, this, &TOProgForm::Label15MouseLeave);
    connect(Label15, &LinkLabel::clicked, this, &TOProgForm::Label15Click);
    connect(Label19, &LinkLabel::mouseEntered, this, &TOProgForm::Label19MouseEnter);
    connect(Label19, &LinkLabel::mouseLeft, this, &TOProgForm::Label19MouseLeave);
    connect(Label19, &LinkLabel::clicked, this, &TOProgForm::Label19Click);
    connect(Button_zavriOkno, &QPushButton::clicked, this, &TOProgForm::Button_zavriOknoClick);
}

void TOProgForm::Label15MouseMove() { setColour(Label15, clAqua); }

void TOProgForm::Label15MouseLeave() { setColour(Label15, clBlue); }

void TOProgForm::Label15Click()
{
    setColour(Label15, clRed);
    Label15->repaint(); // red before the desktop starts the browser
    if (openAddress)
        openAddress(QUrl(webAddress(), QUrl::TolerantMode));
}

void TOProgForm::Label19MouseEnter() { setColour(Label19, clGreen); }

void TOProgForm::Label19MouseLeave() { setColour(Label19, clBlack); }

void TOProgForm::Label19Click()
{
    if (openAddress)
        openAddress(mailUrl(authorMail(), QString::fromLatin1(kMailSubject), mailGreeting()));
}

void TOProgForm::Button_zavriOknoClick() { close(); }

void TOProgForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    centreOnScreen(this); // each time it is shown
}

} // namespace orbisko
