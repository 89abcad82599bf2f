// The transfer dialog driven through a simulated display; its pauses and timers run on virtual
// time, so nothing here really waits.
#include "errorreport.h"
#include "eventpumpingclock.h"
#include "fakes/fakeclock.h"
#include "fakes/fakeserial.h"
#include "formzvacs.h"
#include "ports.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QAbstractItemView>
#include <QtTest>

using namespace orbisko;

namespace {

// One dialog with its simulated display, clock and timers.
struct Rig {
    Rig()
    {
        auto clockOwned = std::make_unique<fakes::FakeClock>();
        clock = clockOwned.get();
        auto p = std::make_unique<fakes::FakeTimer>(*clock);
        auto c = std::make_unique<fakes::FakeTimer>(*clock);
        precitane = p.get();
        chyba = c.get();
        for (int i = 0; i < kImageBytes; ++i)
            display.eeprom[i] = static_cast<std::uint8_t>(i * 3 + 1);
        dialog = std::make_unique<TFormZvacs>(
            data, TFormZvacs::Platform{display.factory(), std::move(clockOwned), std::move(p), std::move(c)});
    }
    // What a command of the main window does before it shows the dialog.
    void showFor(bool write, bool format = false)
    {
        data.rezimZapisu = write;
        data.rezimFormatovania = format;
        data.citanieHotove = false;
        if (!write)
            dialog->Button_nahraj->setEnabled(false);
        dialog->show();
    }
    void click(QPushButton* b)
    {
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }

    DeviceData data;
    fakes::FakeDisplay display;
    fakes::FakeClock* clock;
    fakes::FakeTimer* precitane;
    fakes::FakeTimer* chyba;
    std::unique_ptr<TFormZvacs> dialog;
};

QString onOff(const QWidget* w) { return w->isEnabled() ? "on" : "off"; }

// One row of the dialog's state table, as the widgets show it.
QString row(Rig& r)
{
    TFormZvacs& d = *r.dialog;
    const bool green = d.Label_stav->palette().color(QPalette::WindowText) == QColor(0, 128, 0);
    QStringList parts;
    parts << (r.display.openPort() ? "open" : "closed");
    parts << d.Button_connect->text() + " " + onOff(d.Button_connect);
    parts << "zavri " + onOff(d.Button_zavri);
    parts << "nahraj " + onOff(d.Button_nahraj);
    parts << "combo " + onOff(d.ComboBox1);
    parts << d.Label_port->text() << d.Label_prip->text();
    parts << "\"" + d.Label_stav->text() + "\"" + (green ? " green" : "");
    parts << QString("lamps %1%2%3")
                 .arg(int(d.ComLed1->isLit()))
                 .arg(int(d.ComLed2->isLit()))
                 .arg(int(d.ComLed3->isLit()));
    parts << QString("p=%1/%2").arg(d.ProgressBar1->value()).arg(d.ProgressBar1->maximum());
    QStringList timers;
    if (r.precitane->isActive())
        timers << "precitane";
    if (r.chyba->isActive())
        timers << "chyba";
    parts << (timers.isEmpty() ? "-" : timers.join(" "));
    return parts.join(" | ");
}

} // namespace

class TestFormZvacs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The last port used is kept in the user's configuration: the tests keep theirs apart.
        QVERIFY(config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    }
    void init()
    {
        messages.clear();
        setMessageHook([this](const QString& caption, const QString& text) { messages << caption + ": " + text; });
    }
    void cleanup() { setMessageHook({}); }

    void layout_data();
    void layout();
    void stateTable_data();
    void stateTable();
    void unpluggedDuringWrite();
    void readCompletesAndClosesDialog();
    void failedOpenMessageNamesTypedPort();
    void zavriClosesEverythingAndNextShowingStartsOff();
    void captionAndOutsideDisable();
    void failedWriteGivesButtonsBackThenReports();
    void notificationErrorIsReported();
    void lostPortGoesBackToZapniPort();
    void pumpingClockKeepsEventsGoing();
    void pausesDropUserInput();
    void clicksDuringWriteChangeNothing();
    void realTimersAndSystemPortsByDefault();
    void portBoxDescribesAndRemembers();

private:
    QStringList messages;
    QTemporaryDir config;
};

void TestFormZvacs::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::newRow("Label6") << "Label6" << QRect(32, 5, 36, 16) << "Stav:" << 13 << true;
    QTest::newRow("Label13") << "Label13" << QRect(8, 26, 22, 16) << "0%" << 13 << true;
    QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(32, 24, 553, 21) << "" << 11 << false;
    QTest::newRow("Label14") << "Label14" << QRect(592, 26, 38, 16) << "100%" << 13 << true;
    QTest::newRow("Label15") << "Label15" << QRect(3, 60, 59, 13) << "Sériový port:" << 11 << false;
    QTest::newRow("ComboBox1") << "ComboBox1" << QRect(68, 56, 65, 21) << "" << 11 << false;
    QTest::newRow("Button_connect") << "Button_connect" << QRect(144, 54, 75, 25) << "Zapni port" << 11 << false;
    QTest::newRow("ComLed1") << "ComLed1" << QRect(224, 56, 25, 25) << "" << 11 << false;
    QTest::newRow("Label_port") << "Label_port" << QRect(246, 62, 41, 13) << "Vypnutý!" << 11 << false;
    QTest::newRow("ComLed2") << "ComLed2" << QRect(288, 56, 25, 25) << "" << 11 << false;
    QTest::newRow("Label_prip") << "Label_prip" << QRect(319, 62, 60, 13) << "Nepripojené!" << 11 << false;
    QTest::newRow("ComLed3") << "ComLed3" << QRect(376, 56, 25, 25) << "" << 11 << false;
    QTest::newRow("Button_zavri") << "Button_zavri" << QRect(424, 54, 75, 25) << "Zavri okno" << 11 << false;
    QTest::newRow("Button_nahraj") << "Button_nahraj" << QRect(509, 54, 81, 25) << "Nahraj obrázok" << 11 << false;
}

void TestFormZvacs::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    Rig r;
    TFormZvacs& d = *r.dialog;
    QCOMPARE(d.size(), QSize(634, 87));
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QVERIFY(!(d.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)));
    QCOMPARE(d.windowTitle(), QString("Nahrávanie obrázka do pamäte"));

    auto* w = d.findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->pos(), place.topLeft());
    QCOMPARE(w->height(), place.height());
    if (qobject_cast<QLabel*>(w)) // a label grows to its text in a wider fallback face
        QVERIFY(w->width() >= place.width() && w->width() >= w->sizeHint().width());
    else
        QCOMPARE(w->width(), place.width());
    QCOMPARE(w->font().pixelSize(), pixelSize);
    QCOMPARE(w->font().bold(), bold);
    if (auto* l = qobject_cast<QLabel*>(w))
        QCOMPARE(l->text(), text);
    if (auto* b = qobject_cast<QPushButton*>(w))
        QCOMPARE(b->text(), text);

    QVERIFY(d.ComboBox1->isEditable());
#ifdef Q_OS_WIN
    QCOMPARE(d.ComboBox1->currentText(), QString("COM1"));
    QCOMPARE(d.ComboBox1->itemText(1), QString("COM2"));
#else
    // No port kept in the test's configuration: the first of the system's, if any.
    QCOMPARE(d.ComboBox1->currentText(), systemSerialPorts().value(0));
#endif
    QCOMPARE(d.ComLed1->kind(), Lamp::Kind::Yellow);
    QCOMPARE(d.ComLed3->kind(), Lamp::Kind::Green);
    QCOMPARE(d.Label_stav->pos(), QPoint(72, 5));
    QCOMPARE(d.Label_stav->font().pixelSize(), 13);
}

void TestFormZvacs::stateTable_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expected");
    const QString off =
        "closed | Zapni port on | zavri on | nahraj off | combo on | Vypnutý! | Nepripojené! | \"\" | lamps 000";
    QTest::newRow("S0") << "S0" << off + " | p=0/100 | -";
    QTest::newRow("S1") << "S1"
                        << "open | Vypni port on | zavri on | nahraj off | combo off | Zapnutý! | Nepripojené! | \"\" "
                           "| lamps 100 | p=0/100 | -";
    QTest::newRow("S2") << "S2"
                        << "open | Vypni port on | zavri on | nahraj on | combo off | Zapnutý! | Pripojené! | "
                           "\"Pripojený a pripravený na akciu!\" | lamps 110 | p=0/100 | -";
    QTest::newRow("S2 DSR high at open") << "S2 at open"
                                         << "open | Vypni port on | zavri on | nahraj on | combo off | Zapnutý! | "
                                            "Pripojené! | \"\" | lamps 110 | p=0/100 | -";
    QTest::newRow("S3 write") << "S3"
                              << "open | Vypni port off | zavri off | nahraj off | combo off | Zapnutý! | Pripojené! | "
                                 "\"nahrávam...\" | lamps 110 | p=0/64 | -";
    QTest::newRow("S3 format") << "S3 format"
                               << "open | Vypni port off | zavri off | nahraj off | combo off | Zapnutý! | Pripojené! "
                                  "| \"formátujem...\" | lamps 110 | p=0/256 | -";
    QTest::newRow("S4") << "S4"
                        << "open | Vypni port on | zavri on | nahraj on | combo off | Zapnutý! | Pripojené! | \"Akcia "
                           "dokončená!\" green | lamps 110 | p=0/64 | -";
    QTest::newRow("S1 after S4") << "S1 after S4"
                                 << "open | Vypni port on | zavri on | nahraj off | combo off | Zapnutý! | "
                                    "Nepripojené! | \"Akcia dokončená!\" green | lamps 100 | p=0/64 | -";
    QTest::newRow("S2 after S4 stays green")
        << "S2 after S4"
        << "open | Vypni port on | zavri on | nahraj on | combo off | Zapnutý! | Pripojené! | \"Pripojený a pripravený "
           "na akciu!\" green | lamps 110 | p=0/64 | -";
    QTest::newRow("S0 from S4") << "S0 from S4" << off + " | p=0/64 | -";
    const QString receiving = "open | Vypni port off | zavri off | nahraj off | combo off | Zapnutý! | Pripojené! | "
                              "\"\" | lamps 110 | p=0/100 | chyba";
    QTest::newRow("S5") << "S5" << receiving;
    QTest::newRow("S5 DSR high at open") << "S5 at open" << receiving;
    QTest::newRow("S6") << "S6"
                        << "open | Vypni port on | zavri on | nahraj off | combo off | Zapnutý! | Pripojené! | \" Ok\" "
                           "| lamps 111 | p=0/2048 | precitane chyba";
    QTest::newRow("S7") << "S7"
                        << "closed | Zapni port on | zavri on | nahraj off | combo on | Vypnutý! | Nepripojené! | "
                           "\"zariadenie nekomunikuje, reštartnite ho a skúste znovu\" | lamps 000 | p=0/100 | -";
}

void TestFormZvacs::stateTable()
{
    QFETCH(QString, scenario);
    QFETCH(QString, expected);
    Rig r;
    TFormZvacs& d = *r.dialog;
    const bool read = scenario.startsWith("S5") || scenario.startsWith("S6") || scenario.startsWith("S7");
    r.showFor(!read, scenario == "S3 format");
    if (scenario == "S0") {
        QCOMPARE(row(r), expected);
        return;
    }
    if (scenario.endsWith("at open"))
        r.display.setDsr(true);
    r.click(d.Button_connect);
    if (scenario != "S1" && !scenario.endsWith("at open"))
        r.display.setDsr(true);

    QString during;
    r.clock->sleeps.clear();
    r.clock->onSleep = [&](int) {
        if (r.clock->sleeps.size() == 2)
            during = row(r);
    };
    if (scenario.startsWith("S3") || scenario.contains("S4"))
        r.click(d.Button_nahraj);
    if (scenario.startsWith("S3")) {
        QCOMPARE(during, expected);
        return;
    }
    if (scenario == "S1 after S4" || scenario == "S2 after S4")
        r.display.setDsr(false);
    if (scenario == "S2 after S4")
        r.display.setDsr(true);
    if (scenario == "S0 from S4")
        r.click(d.Button_connect);
    if (scenario == "S6")
        r.display.sendReply(kImageBytes);
    while (scenario == "S6" && r.dialog->engine().phase() == TransferPhase::Receiving)
        r.display.notifyRx();
    if (scenario == "S7")
        r.clock->advance(kTimeoutMs);
    QCOMPARE(row(r), expected);
    QVERIFY(messages.isEmpty());
    QVERIFY(d.isVisible());
}

void TestFormZvacs::unpluggedDuringWrite()
{
    Rig r;
    TFormZvacs& d = *r.dialog;
    r.showFor(true);
    r.display.setDsr(true);
    r.click(d.Button_connect);
    QList<int> shown; // the bar after each frame, as the widget has it
    r.clock->onSleep = [&](int ms) {
        if (ms == kPauseAfterWriteFrame)
            shown << d.ProgressBar1->value();
        if (r.clock->sleeps.size() == 500)
            r.display.setDsr(false);
    };
    r.click(d.Button_nahraj);

    QCOMPARE(r.display.writes.size(), std::size_t(64 + 2048));
    QCOMPARE(shown.size(), 64);
    QCOMPARE(shown.front(), 1);
    QCOMPARE(shown.back(), 64);
    QCOMPARE(row(r), QString("open | Vypni port on | zavri on | nahraj off | combo off | Zapnutý! | Nepripojené! | "
                             "\"Akcia dokončená!\" green | lamps 100 | p=0/64 | -"));
}

void TestFormZvacs::readCompletesAndClosesDialog()
{
    Rig r;
    TFormZvacs& d = *r.dialog;
    r.data.precitaneBajty.fill(0);
    r.showFor(false);
    d.ComLed3->show();
    r.click(d.Button_connect);
    r.display.setDsr(true);
    QCOMPARE(r.display.requests, 1);
    r.display.sendReply(100, 1000);
    QCOMPARE(d.ProgressBar1->value(), 1001);
    QVERIFY(d.ComLed3->isLit());
    r.display.sendReply(1);
    while (d.engine().phase() == TransferPhase::Receiving)
        r.display.notifyRx();
    QVERIFY(d.isVisible());
    r.clock->advance(kCompletionMs);

    QVERIFY(!d.isVisible());
    QVERIFY(r.data.citanieHotove);
    QVERIFY(!r.display.openPort());
    QVERIFY(!d.ComLed3->isLit());
    QVERIFY(
        std::equal(r.display.eeprom.begin(), r.display.eeprom.begin() + kImageBytes, r.data.precitaneBajty.begin()));
    QVERIFY(messages.isEmpty());
}

void TestFormZvacs::failedOpenMessageNamesTypedPort()
{
    Rig r;
    TFormZvacs& d = *r.dialog;
    r.showFor(true);
    r.display.missingPorts.insert("/dev/ttyNIEJE9");
    d.ComboBox1->setEditText("/dev/ttyNIEJE9");
    r.click(d.Button_connect);
    QCOMPARE(messages, QStringList{QApplication::applicationName() +
                                   ": Chyba: Port /dev/ttyNIEJE9 neexistuje! Skontrolujte, či je zariadenie "
                                   "pripojené, alebo vyberte iný port."});
    QCOMPARE(d.ComboBox1->currentText(), QString("/dev/ttyNIEJE9"));
    QCOMPARE(d.Button_connect->text(), QString("Zapni port"));
    QVERIFY(d.ComboBox1->isEnabled());

    // The same text, now a port that exists, opens unchanged.
    r.display.missingPorts.clear();
    r.click(d.Button_connect);
    QCOMPARE(r.display.opened, std::vector<std::string>{"/dev/ttyNIEJE9"});
}

void TestFormZvacs::zavriClosesEverythingAndNextShowingStartsOff()
{
    Rig r;
    TFormZvacs& d = *r.dialog;
    r.showFor(true);
    r.display.setDsr(true);
    r.click(d.Button_connect);
    r.click(d.Button_nahraj);
    r.display.send({1}); // lights ComLed3
    QVERIFY(d.ComLed3->isLit());
    r.click(d.Button_zavri);

    QVERIFY(!d.isVisible());
    QVERIFY(!r.display.openPort());
    QVERIFY(!r.display.rts);
    QCOMPARE(d.Label_prip->text(), QString("Nepripojené!"));
    QCOMPARE(d.Label_port->text(), QString("Vypnutý!"));
    QVERIFY(!d.ComLed1->isLit() && !d.ComLed2->isLit() && !d.ComLed3->isLit());

    r.showFor(true);
    QCOMPARE(row(r),
             QString("closed | Zapni port on | zavri on | nahraj off | combo on | Vypnutý! | Nepripojené! | \"\" | "
                     "lamps 000 | p=0/64 | -"));
}

void TestFormZvacs::captionAndOutsideDisable()
{
    Rig r;
    TFormZvacs& d = *r.dialog;
    r.showFor(true, true);
    QCOMPARE(d.Button_nahraj->text(), QString("Naformátuj"));
    r.display.setDsr(true);
    r.click(d.Button_connect);
    QVERIFY(d.Button_nahraj->isEnabled());
    r.click(d.Button_zavri);

    r.showFor(true, false);
    QCOMPARE(d.Button_nahraj->text(), QString("Nahraj obrázok"));

    // The button switched off from outside while the engine had it on (the dialog hidden behind
    // the engine's back): the next showing takes the button as it is, and the caption of a
    // format does not switch it on again.
    r.click(d.Button_connect);
    QVERIFY(d.engine().state().nahrajEnabled);
    d.hide();
    d.Button_nahraj->setEnabled(false);
    r.showFor(true, true);
    QCOMPARE(d.Button_nahraj->text(), QString("Naformátuj"));
    QVERIFY(!d.Button_nahraj->isEnabled());
    QVERIFY(!d.engine().state().nahrajEnabled);
}

void TestFormZvacs::failedWriteGivesButtonsBackThenReports()
{
    Rig r;
    TFormZvacs& d = *r.dialog;
    r.showFor(true);
    r.display.setDsr(true);
    r.click(d.Button_connect);
    r.display.writeFailsAt = 40;
    QString atReport;
    setMessageHook([&](const QString& caption, const QString& text) {
        messages << caption + ": " + text;
        atReport = row(r);
    });
    r.click(d.Button_nahraj); // no exception leaves the click

    QCOMPARE(messages, QStringList{"Orbisko: write failed"});
    QCOMPARE(r.display.writes.size(), std::size_t(40));
    QCOMPARE(atReport,
             QString("open | Vypni port on | zavri on | nahraj on | combo off | Zapnutý! | Pripojené! | \"\" | "
                     "lamps 110 | p=0/64 | -"));
    r.click(d.Button_connect);
    QVERIFY(!r.display.openPort());
}

void TestFormZvacs::notificationErrorIsReported()
{
    Rig r;
    TFormZvacs& d = *r.dialog;
    r.showFor(false);
    r.click(d.Button_connect);
    r.display.writeFailsAt = 0; // the "y" the DSR notification sends
    r.display.setDsr(true);     // a notification: nothing may escape to the port
    QCOMPARE(messages, QStringList{"Orbisko: write failed"});
    QVERIFY(d.isVisible());
}

void TestFormZvacs::lostPortGoesBackToZapniPort()
{
    Rig r;
    TFormZvacs& d = *r.dialog;
    r.showFor(true);
    r.display.setDsr(true);
    r.click(d.Button_connect);
    r.click(d.Button_nahraj);
    r.display.send({1});  // lights ComLed3
    r.display.losePort(); // the adapter is pulled out while the port is idle

    QCOMPARE(row(r),
             QString("closed | Zapni port on | zavri on | nahraj off | combo on | Vypnutý! | Nepripojené! | \"\" | "
                     "lamps 000 | p=0/64 | -"));
    r.click(d.Button_connect);
    QCOMPARE(r.display.opened.size(), std::size_t(2));
    QCOMPARE(d.Button_connect->text(), QString("Vypni port"));
    QVERIFY(d.Button_nahraj->isEnabled());
    QVERIFY(messages.isEmpty());
}

void TestFormZvacs::pumpingClockKeepsEventsGoing()
{
    EventPumpingClock clock;
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    clock.sleepMs(5);
    QVERIFY(ran);
}

// Input that comes during a pause is dropped, not held for after it: by then the buttons are
// enabled again and a stray click would start a second write.
void TestFormZvacs::pausesDropUserInput()
{
    QPushButton button(QStringLiteral("b"));
    button.show();
    int clicks = 0;
    connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    EventPumpingClock clock;
    QTimer::singleShot(0, &button, [&button] {
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&button, Qt::Key_Space);
    });
    clock.sleepMs(30);
    QCoreApplication::processEvents();
    QCOMPARE(clicks, 0);

    QTest::mouseClick(&button, Qt::LeftButton); // outside a pause the button works
    QCOMPARE(clicks, 1);
}

// A click that reaches the dialog's handlers while a write runs (its buttons are greyed) starts
// nothing and closes nothing.
void TestFormZvacs::clicksDuringWriteChangeNothing()
{
    Rig r;
    TFormZvacs& d = *r.dialog;
    r.showFor(true);
    r.display.setDsr(true);
    r.click(d.Button_connect);
    r.clock->onSleep = [&](int) {
        if (r.clock->sleeps.size() == 100) {
            d.Button_nahrajClick();
            d.Button_zavriClick();
            d.Button_connectClick();
        }
    };
    r.click(d.Button_nahraj);

    QCOMPARE(r.display.framesTaken, kWriteFrames);
    QVERIFY(d.isVisible());
    QCOMPARE(row(r), QString("open | Vypni port on | zavri on | nahraj on | combo off | Zapnutý! | Pripojené! | "
                             "\"Akcia dokončená!\" green | lamps 110 | p=0/64 | -"));
}

void TestFormZvacs::realTimersAndSystemPortsByDefault()
{
    DeviceData data;
    TFormZvacs d(data);
    QCOMPARE(d.Timer_precitane->interval(), 500);
    QCOMPARE(d.Timer_chyba->interval(), 5000);
    QVERIFY(!d.Timer_precitane->isActive() && !d.Timer_chyba->isActive());
    QStringList items;
    for (int i = 0; i < d.ComboBox1->count(); ++i)
        items << d.ComboBox1->itemText(i);
#ifdef Q_OS_WIN
    QCOMPARE(items.mid(0, 2), QStringList({"COM1", "COM2"}));
    items = items.mid(2);
#endif
    QCOMPARE(items, systemSerialPorts()); // the machine's own devices, whatever they are
}

// The port box shows what the system knows of each port and starts at the last port opened,
// kept in the user's configuration.
void TestFormZvacs::portBoxDescribesAndRemembers()
{
    QComboBox box;
    box.setEditable(true);
    const std::vector<PortChoice> ports{{"/dev/ttyS0", ""}, {"/dev/ttyUSB0", "FT232R USB UART (FTDI), USB 0403:6001"}};
    struct Case {
        QString last;
        QString shown;
        int index;
    } cases[] = {
        {"", "/dev/ttyS0", 0}, {"/dev/ttyUSB0", "/dev/ttyUSB0", 1}, {"rfc2217://host:7000", "rfc2217://host:7000", -1}};
    for (const Case& c : cases) {
        fillPortBox(&box, ports, c.last);
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.currentText(), c.shown);
        if (c.index >= 0)
            QCOMPARE(box.currentIndex(), c.index);
    }
    QCOMPARE(box.itemData(1, Qt::ToolTipRole).toString(), QString("FT232R USB UART (FTDI), USB 0403:6001"));
    QStyleOptionViewItem option;
    option.initFrom(box.view());
    QSize size = box.itemDelegate()->sizeHint(option, box.model()->index(1, 0));
    QSize plain = box.itemDelegate()->sizeHint(option, box.model()->index(0, 0));
    QVERIFY2(size.width() > plain.width() + 100, "the description is not shown in the list");

    // The dialog: a port that opened is the one the next dialog starts at.
    QSettings("Orbisko", "Orbisko").clear(); // what the tests before this one opened
    QCOMPARE(lastUsedPort(), QString());
    {
        Rig r;
        r.showFor(true);
        r.display.missingPorts = {"/dev/nothing"};
        r.dialog->ComboBox1->setEditText("/dev/nothing");
        r.click(r.dialog->Button_connect); // fails: not remembered
        QCOMPARE(lastUsedPort(), QString());
        r.dialog->ComboBox1->setEditText("rfc2217://127.0.0.1:7000");
        r.click(r.dialog->Button_connect);
        QVERIFY(r.display.openPort());
    }
    QCOMPARE(lastUsedPort(), QString("rfc2217://127.0.0.1:7000"));
    Rig again;
    QCOMPARE(again.dialog->ComboBox1->currentText(), QString("rfc2217://127.0.0.1:7000"));
    QVERIFY(!QFile::exists("nastavenia.cfg"));
}

QTEST_MAIN(TestFormZvacs)
#include "test_formzvacs.moc"
