// The About window: its frame, its places, the colours of its two links under the pointer and
// the addresses the links hand to the desktop.
#include "oprogform.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QtTest>

using namespace orbisko;

namespace {

// The window with a recorder in place of the desktop.
struct Rig {
    Rig()
    {
        form.openAddress = [this](const QUrl& url) { opened << url; };
    }
    TOProgForm form;
    QList<QUrl> opened;
};

// Sends the pointer event a letter stands for to a label: m move, e enter, l leave, c left
// click (press and release inside), o a press inside released outside.
void act(QLabel* label, QChar what)
{
    const QPointF inside(2, 2);
    const QPointF outside(-5, -5);
    const QPointF global = label->mapToGlobal(inside);
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, label->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    };
    switch (what.toLatin1()) {
    case 'm':
        mouse(QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
        break;
    case 'e': {
        QEnterEvent e(inside, inside, global);
        QApplication::sendEvent(label, &e);
        break;
    }
    case 'l': {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(label, &e);
        break;
    }
    case 'c':
        mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
        break;
    case 'o':
        mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
        break;
    default:
        QFAIL("unknown action");
    }
}

const QColor kAqua(0, 255, 255), kBlue(0, 0, 255), kRed(255, 0, 0), kGreen(0, 128, 0), kBlack(0, 0, 0);

} // namespace

class TestOProgForm : public QObject {
    Q_OBJECT
private slots:
    void windowFrame();
    void placesAndLooks();
    void pictures();
    void closeButton();
    void linkColours_data();
    void linkColours();
    void webLinkOpensTheSite();
    void mailAddress_data();
    void mailAddress();
    void mailLinkOpensTheConfiguredAddress();
};

void TestOProgForm::windowFrame()
{
    TOProgForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("O programe - Orbisko"));
    QCOMPARE(form.size(), QSize(455, 614));
    QCOMPARE(form.minimumSize(), QSize(455, 614));
    QCOMPARE(form.maximumSize(), QSize(455, 614));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::Dialog));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    for (Qt::WindowType none : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        QVERIFY2(!flags.testFlag(none), qPrintable(QString::number(int(none), 16)));

    // Centred on the screen, also when shown a second time after being moved.
    for (int round = 0; round < 2; ++round) {
        form.move(3, 7);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QPoint expected = form.screen()->availableGeometry().center() - QPoint(455 / 2, 614 / 2);
        QCOMPARE(form.pos(), expected);
        form.hide();
    }
}

void TestOProgForm::placesAndLooks()
{
    TOProgForm form;
    struct Place {
        const char* name;
        QRect where; // an empty size: only the corner is fixed
    };
    const Place places[] = {
        {"Image1", {8, 72, 103, 120}},   {"Image2", {120, 72, 103, 120}}, {"Image3", {232, 72, 103, 120}},
        {"Image4", {344, 72, 103, 120}}, {"Image5", {88, 360, 103, 120}}, {"Image6", {280, 360, 103, 120}},
        {"Label15", {288, 222, 0, 0}},   {"Label19", {16, 574, 0, 0}},    {"Button_zavriOkno", {384, 576, 65, 25}},
    };
    for (const Place& p : places) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(p.name));
        QVERIFY2(w, p.name);
        QCOMPARE(w->pos(), p.where.topLeft());
        if (!p.where.size().isEmpty())
            QCOMPARE(w->size(), p.where.size());
        // Nothing sticks out of the window.
        QVERIFY2(QRect(0, 0, 455, 614).contains(w->geometry()), p.name);
    }
    QCOMPARE(form.Button_zavriOkno->text(), QStringLiteral("Zavri okno"));

    QCOMPARE(form.Label15->font().pixelSize(), 16);
    QCOMPARE(form.Label19->font().pixelSize(), 19);
    QCOMPARE(labelColour(form.Label15), kBlue);
    QCOMPARE(labelColour(form.Label19), form.palette().color(QPalette::WindowText));
    // The links show the configured addresses (the web one without its scheme).
    QCOMPARE(form.Label19->text(), authorMail());
    QVERIFY2(webAddress().contains(form.Label15->text()), qPrintable(form.Label15->text()));
    QVERIFY(!form.Label15->text().isEmpty());
}

void TestOProgForm::pictures()
{
    TOProgForm form;
    QList<QImage> seen;
    for (QLabel* p : form.obrazky) {
        QVERIFY(p);
        const QPixmap pix = p->pixmap();
        QVERIFY2(!pix.isNull(), qPrintable(p->objectName()));
        QVERIFY(pix.width() <= 103 && pix.height() <= 120);
        QVERIFY(pix.width() == 103 || pix.height() == 120); // fills the control one way
        const QImage image = pix.toImage();
        QVERIFY2(!seen.contains(image), qPrintable(p->objectName())); // six different pictures
        seen << image;
    }
}

void TestOProgForm::closeButton()
{
    TOProgForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.Button_zavriOkno, Qt::LeftButton);
    QVERIFY(!form.isVisible());
}

void TestOProgForm::linkColours_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("opened");

    QTest::newRow("web: over") << "web"
                               << "em" << kAqua << 0;
    QTest::newRow("web: over, leave") << "web"
                                      << "eml" << kBlue << 0;
    QTest::newRow("web: enter only") << "web"
                                     << "e" << kBlue << 0;
    QTest::newRow("web: over, click") << "web"
                                      << "emc" << kRed << 1;
    QTest::newRow("web: click, leave") << "web"
                                       << "emcl" << kBlue << 1;
    QTest::newRow("web: click, over again") << "web"
                                            << "emcm" << kAqua << 1;
    QTest::newRow("web: press, release outside") << "web"
                                                 << "emo" << kAqua << 0;
    QTest::newRow("mail: enter") << "mail"
                                 << "e" << kGreen << 0;
    QTest::newRow("mail: enter, leave") << "mail"
                                        << "el" << kBlack << 0;
    QTest::newRow("mail: move does nothing") << "mail"
                                             << "elm" << kBlack << 0;
    QTest::newRow("mail: enter, click keeps green") << "mail"
                                                    << "ec" << kGreen << 1;
    QTest::newRow("mail: leave, click keeps black") << "mail"
                                                    << "elc" << kBlack << 1;
    QTest::newRow("mail: two clicks") << "mail"
                                      << "ecc" << kGreen << 2;
}

void TestOProgForm::linkColours()
{
    QFETCH(QString, link);
    QFETCH(QString, actions);
    QFETCH(QColor, colour);
    QFETCH(int, opened);
    Rig rig;
    QLabel* label = link == "web" ? static_cast<QLabel*>(rig.form.Label15) : rig.form.Label19;
    QLabel* other = link == "web" ? static_cast<QLabel*>(rig.form.Label19) : rig.form.Label15;
    const QColor otherBefore = labelColour(other);
    for (QChar a : actions)
        act(label, a);
    QCOMPARE(labelColour(label), colour);
    QCOMPARE(labelColour(other), otherBefore);
    QCOMPARE(rig.opened.size(), opened);
}

void TestOProgForm::webLinkOpensTheSite()
{
    Rig rig;
    act(rig.form.Label15, 'c');
    QCOMPARE(rig.opened.size(), 1);
    QCOMPARE(rig.opened[0], QUrl(webAddress()));
    QVERIFY(rig.opened[0].isValid());
    QVERIFY(rig.opened[0].scheme().startsWith("http"));
}

void TestOProgForm::mailAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("greeting");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("the build's defaults")
        << "orbisko@example.org" << QStringLiteral("Dobrý deň, píšem Vám ohľadom programu Orbisko.")
        << QStringLiteral("mailto:orbisko@example.org?subject=Rotalum&body=Dobrý deň, píšem Vám ohľadom programu "
                          "Orbisko.")
        << QByteArray("mailto:orbisko@example.org?subject=Rotalum&body=Dobr%C3%BD%20de%C5%88,%20p%C3%AD%C5%A1em%20"
                      "V%C3%A1m%20oh%C4%BEadom%20programu%20Orbisko.");
    QTest::newRow("plain ASCII stays as it is") << "jan.novak@posta.sk"
                                                << "Ahoj!"
                                                << "mailto:jan.novak@posta.sk?subject=Rotalum&body=Ahoj!"
                                                << QByteArray("mailto:jan.novak@posta.sk?subject=Rotalum&body=Ahoj!");
    QTest::newRow("delimiters inside the greeting")
        << "a+b@x.sk"
        << "1+1=2 & 50% #tip? a/b"
        << "mailto:a+b@x.sk?subject=Rotalum&body=1+1=2 & 50% #tip? a/b"
        << QByteArray("mailto:a+b@x.sk?subject=Rotalum&body=1%2B1%3D2%20%26%2050%25%20%23tip%3F%20a%2Fb");
    QTest::newRow("empty greeting") << "x@y.sk"
                                    << ""
                                    << "mailto:x@y.sk?subject=Rotalum&body="
                                    << QByteArray("mailto:x@y.sk?subject=Rotalum&body=");
}

void TestOProgForm::mailAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, greeting);
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);

    QCOMPARE(mailText(address, kMailSubject, greeting), text);
    const QUrl url = mailUrl(address, kMailSubject, greeting);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.toEncoded(), encoded);
    QCOMPARE(url.path(), address);
    // The mail program, decoding the address, gets back the subject and the greeting whole.
    const QUrlQuery query(url);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded),
             (QList<QPair<QString, QString>>{{"subject", "Rotalum"}, {"body", greeting}}));
}

void TestOProgForm::mailLinkOpensTheConfiguredAddress()
{
    Rig rig;
    act(rig.form.Label19, 'c');
    QCOMPARE(rig.opened.size(), 1);
    const QUrl& url = rig.opened[0];
    QCOMPARE(url, mailUrl(authorMail(), "Rotalum", mailGreeting()));
    QCOMPARE("mailto:" + url.path() + "?" + url.query(QUrl::FullyDecoded),
             mailText(authorMail(), "Rotalum", mailGreeting()));
    QVERIFY(!authorMail().isEmpty() && !mailGreeting().isEmpty());
}

QTEST_MAIN(TestOProgForm)
#include "test_oprogform.moc"
