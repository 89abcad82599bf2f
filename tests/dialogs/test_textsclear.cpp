// Texts keep clear of their neighbours without any control leaving its place: the lamps of the
// transfer dialog, the ends of the settings dialog's sliders, and the narrow port box.
#include "errorreport.h"
#include "formnastaveniekonverzie.h"
#include "formzvacs.h"
#include "lamp.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbisko;

namespace {

// The span of a label's text, in its parent's coordinates.
std::pair<int, int> textSpan(const QLabel* l, const QString& text)
{
    const int left = l->x() + l->contentsMargins().left() + std::max(0, l->indent());
    return {left, left + QFontMetrics(l->font()).horizontalAdvance(text) - 1};
}

std::pair<qreal, qreal> bulbSpan(const Lamp* lamp)
{
    const QRectF b = lamp->bulbRect().translated(lamp->pos());
    return {b.left(), b.right()};
}

} // namespace

class TextsClearTest : public QObject {
    Q_OBJECT

private slots:
    void lampLabelsKeepAPixelOrMoreFromTheBulbs()
    {
        DeviceData data;
        TFormZvacs d(data);
        struct Case {
            QLabel* label;
            const char* text;
            Lamp* before;
            Lamp* after;
        };
        const Case cases[] = {
            {d.Label_port, "Vypnutý!", d.ComLed1, d.ComLed2},
            {d.Label_port, "Zapnutý!", d.ComLed1, d.ComLed2},
            {d.Label_prip, "Nepripojené!", d.ComLed2, d.ComLed3},
            {d.Label_prip, "Pripojené!", d.ComLed2, d.ComLed3},
        };
        for (const Case& c : cases) {
            c.label->setText(QString::fromUtf8(c.text));
            d.show(); // the dialog's own show fits the labels to the texts it sets; set again after it
            c.label->setText(QString::fromUtf8(c.text));
            QCoreApplication::processEvents();
            const auto [left, right] = textSpan(c.label, c.label->text());
            QVERIFY2(left >= bulbSpan(c.before).second + 2, c.text);
            QVERIFY2(right <= bulbSpan(c.after).first - 2, c.text);
            QVERIFY2(c.label->font().pixelSize() >= 9, c.text);
            d.hide();
        }
    }

    void portBoxShowsTheStartOfALongNameAndAllOfItElsewhere()
    {
        DeviceData data;
        TFormZvacs d(data);
        d.show();
        QCOMPARE(d.ComboBox1->geometry(), QRect(68, 56, 65, 21));
        const QString name = QStringLiteral("rfc2217://127.0.0.1:7192");
        d.ComboBox1->setEditText(name);
        QCOMPARE(d.ComboBox1->lineEdit()->cursorPosition(), 0);
        QCOMPARE(d.ComboBox1->toolTip(), name);
        // Entries added later widen the list so that each reads whole.
        const QString longest = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        d.ComboBox1->addItem(longest);
        QVERIFY(d.ComboBox1->view()->minimumWidth() >=
                QFontMetrics(d.ComboBox1->view()->font()).horizontalAdvance(longest));
        QVERIFY(d.ComboBox1->view()->minimumWidth() >= 160);
    }

    void sliderGroovesEndBeforeTheirMaxLabels()
    {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        setMessageHook([](const QString&, const QString&) {});
        SettingsValues settings;
        bool changed = false;
        TFormNastavenieKonverzie n(settings, changed, dir.path());
        for (auto [slider, label] : {std::pair{n.TrackBar_red, n.Label1}, std::pair{n.TrackBar_green, n.Label2},
                                     std::pair{n.TrackBar_blue, n.Label3}}) {
            QCOMPARE(label->pos().x(), 504);
            QCOMPARE(slider->geometry().right(), 504);
            QVERIFY(textSpan(label, label->text()).first >= slider->geometry().right() + 3);
        }
        setMessageHook(nullptr);
        QDir::setCurrent(old);
    }
};

QTEST_MAIN(TextsClearTest)
#include "test_textsclear.moc"
