// The network port against the simulated display (tools/simdisplay.py), and the port factory.
#include "ports.h"
#include "rfc2217port.h"

#include <QtTest>
#include <QProcess>
#include <QTcpServer>

#include <memory>

using namespace orbisko;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

bool havePySerial()
{
    static const bool have = QProcess::execute(kPython, {"-c", "import serial.rfc2217"}) == 0;
    return have;
}

// tools/simdisplay.py on a free port, stopped when this goes.
class Simulator {
public:
    explicit Simulator(const QStringList& options)
    {
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start(kPython, QStringList{QStringLiteral(ORBISKO_SOURCE_DIR "/tools/simdisplay.py"), "--port", "0",
                                         "--verbose"} +
                                 options);
        QDeadlineTimer deadline(10000);
        while (port_ == 0 && !deadline.hasExpired() && proc_.state() != QProcess::NotRunning) {
            proc_.waitForReadyRead(100);
            collect();
            for (const QString& line : lines_)
                if (line.startsWith("listening on 127.0.0.1:"))
                    port_ = line.section(':', -1).toUShort();
        }
    }
    ~Simulator() { stop(); }
    void stop()
    {
        if (proc_.state() == QProcess::NotRunning)
            return;
        proc_.terminate();
        if (!proc_.waitForFinished(3000)) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
    void kill()
    {
        proc_.kill();
        proc_.waitForFinished(3000);
    }
    bool ready() const { return port_ != 0; }
    std::string url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    // What the display has printed so far.
    const QStringList& lines()
    {
        collect();
        return lines_;
    }
    bool saw(const QString& line) { return lines().contains(line); }

private:
    void collect()
    {
        pending_ += QString::fromUtf8(proc_.readAllStandardOutput());
        const auto end = pending_.lastIndexOf('\n');
        if (end < 0)
            return;
        lines_ += pending_.left(end).split('\n');
        pending_ = pending_.mid(end + 1);
    }
    QProcess proc_;
    quint16 port_ = 0;
    QString pending_;
    QStringList lines_;
};

class Recorder : public SerialPortListener {
public:
    SerialPort* port = nullptr;
    std::size_t chunk = 128;
    QStringList events;
    QByteArray received;

    void afterOpen() override { events << "open"; }
    void afterClose() override { events << "close"; }
    void dsrChanged(bool level) override { events << (level ? "dsr 1" : "dsr 0"); }
    void rxChar(std::size_t) override
    {
        std::vector<std::uint8_t> buf(chunk);
        const std::size_t n = port->read(buf.data(), chunk);
        received.append(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(n));
    }
};

void write(SerialPort& port, const QByteArray& bytes)
{
    port.write(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
}

} // namespace

class TestRfc2217Port : public QObject {
    Q_OBJECT

    std::unique_ptr<Simulator> sim;
    std::unique_ptr<Rfc2217Port> port;
    Recorder rec;

    // Starts the display with `options` and points a fresh port at it.
    bool startDisplay(const QStringList& options = {})
    {
        if (!havePySerial())
            return false;
        sim = std::make_unique<Simulator>(options);
        if (!sim->ready())
            return false;
        port->setPortName(sim->url());
        return true;
    }

private slots:
    void init()
    {
        port = std::make_unique<Rfc2217Port>();
        rec = Recorder{};
        rec.port = port.get();
        port->setListener(&rec);
    }
    void cleanup()
    {
        port.reset();
        sim.reset();
    }

    void parseName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host"); // empty: not a network port name
        QTest::addColumn<int>("tcpPort");
        QTest::newRow("ipv4") << "rfc2217://192.168.1.20:2001" << "192.168.1.20" << 2001;
        QTest::newRow("host name, upper-case scheme") << "RFC2217://display.local:7000" << "display.local" << 7000;
        QTest::newRow("ipv6") << "rfc2217://[::1]:65535" << "::1" << 65535;
        QTest::newRow("trailing slash") << "rfc2217://h:1/" << "h" << 1;
        QTest::newRow("no port") << "rfc2217://host" << "" << 0;
        QTest::newRow("empty port") << "rfc2217://host:" << "" << 0;
        QTest::newRow("no host") << "rfc2217://:7000" << "" << 0;
        QTest::newRow("port 0") << "rfc2217://host:0" << "" << 0;
        QTest::newRow("port too big") << "rfc2217://host:65536" << "" << 0;
        QTest::newRow("port not a number") << "rfc2217://host:7o00" << "" << 0;
        QTest::newRow("bare ipv6") << "rfc2217://::1:7000" << "" << 0;
        QTest::newRow("local device") << "/dev/ttyUSB0" << "" << 0;
    }
    void parseName()
    {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(int, tcpPort);
        const auto address = Rfc2217Port::parseName(name.toStdString());
        QCOMPARE(address.has_value(), !host.isEmpty());
        if (address) {
            QCOMPARE(address->host, host);
            QCOMPARE(int(address->port), tcpPort);
        }
    }

    // Open agrees 9600 8N1 without flow control and DTR off with the server, and reports the
    // present DSR before it returns.
    void openSetsUpTheRemoteLine_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("dsr");
        QTest::newRow("display waits for RTS") << QStringList{} << "dsr 0";
        QTest::newRow("display already present") << QStringList{"--dsr-always"} << "dsr 1";
    }
    void openSetsUpTheRemoteLine()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, dsr);
        if (!startDisplay(options))
            QSKIP("needs /usr/bin/python3 with python3-serial");
        port->open();
        QCOMPARE(rec.events, QStringList({"open", dsr}));
        QVERIFY(port->connected());
        for (const char* line : {"set baudrate 9600", "set bytesize 8", "set parity N", "set stopbits 1",
                                 "set xonxoff False", "set rtscts False", "set dtr False"})
            QTRY_VERIFY2(sim->saw(line), line);
        QVERIFY(!sim->saw("RTS high"));
    }

    // DSR follows the display: up a while after RTS rises, down when RTS falls; both edges reach
    // the listener through the event loop.
    void dsrFollowsRts()
    {
        if (!startDisplay())
            QSKIP("needs /usr/bin/python3 with python3-serial");
        port->open();
        rec.events.clear();
        port->setRts(true);
        QTRY_COMPARE(rec.events, QStringList({"dsr 1"}));
        port->setRts(false);
        QTRY_COMPARE(rec.events, QStringList({"dsr 1", "dsr 0"}));
        QVERIFY(sim->saw("RTS high"));
        QTRY_VERIFY(sim->saw("RTS low"));
    }

    // Telnet's IAC (0xFF) and the bytes of its commands travel as data both ways: a frame full of
    // them is stored at its address and comes back in the reply, which arrives in one burst and is
    // still taken completely, 128 characters per notification.
    void everyByteSurvivesTheRoundTrip()
    {
        if (!startDisplay({"--burst"}))
            QSKIP("needs /usr/bin/python3 with python3-serial");
        port->open();
        QByteArray data;
        for (int v : {0xFF, 0xFF, 0x00, 0xFF, 0xF0, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x0D, 0x0A, 0x11, 0x13, 0x78})
            data.append(static_cast<char>(v));
        data += QByteArray(16, char(0xFF));
        write(*port, QByteArray("x\x00\x20", 3) + data);
        write(*port, "y");
        QTRY_COMPARE(rec.received.size(), 2048);
        QVERIFY(sim->saw("frame 1 at 0x0020"));
        QCOMPARE(rec.received.mid(0x20, 32), data);
        QCOMPARE(rec.received.left(0x20), QByteArray(0x20, char(0xFF)));
        QCOMPARE(rec.received.mid(0x40), QByteArray(2048 - 0x40, char(0xFF)));
    }

    void closeReportsAndHangsUp()
    {
        if (!startDisplay())
            QSKIP("needs /usr/bin/python3 with python3-serial");
        port->open();
        port->setRts(true);
        QTRY_COMPARE(rec.events.last(), QString("dsr 1"));
        rec.events.clear();
        port->close();
        QCOMPARE(rec.events, QStringList({"dsr 0", "close"}));
        QVERIFY(!port->connected());
        QTRY_VERIFY(sim->saw("connection closed"));
        QVERIFY_THROWS_EXCEPTION(SerialError, write(*port, "x"));
        // The display takes the next connection.
        port->open();
        QVERIFY(port->connected());
    }

    // A server that accepts the connection and never answers: the open gives up with an error.
    void silentServerFailsTheOpen()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        port->setPortName("rfc2217://127.0.0.1:" + std::to_string(silent.serverPort()));
        QVERIFY_THROWS_EXCEPTION(SerialError, port->open());
        QVERIFY(!port->connected());
        QVERIFY(rec.events.isEmpty());
    }

    void refusedConnectionFailsTheOpen()
    {
        quint16 unused = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            unused = probe.serverPort();
        }
        const std::string name = "rfc2217://127.0.0.1:" + std::to_string(unused);
        port->setPortName(name);
        try {
            port->open();
            QFAIL("open without a server succeeded");
        } catch (const SerialError& e) {
            QVERIFY2(QByteArray(e.what()).contains(name.c_str()), e.what());
        }
        QVERIFY(rec.events.isEmpty());
    }

    // The server going away while open is reported like an unplugged adapter.
    void lostServerClosesThePort()
    {
        if (!startDisplay())
            QSKIP("needs /usr/bin/python3 with python3-serial");
        port->open();
        rec.events.clear();
        sim->kill();
        QTRY_COMPARE(rec.events, QStringList({"dsr 0", "close"}));
        QVERIFY(!port->connected());
        QVERIFY_THROWS_EXCEPTION(SerialError, write(*port, "x"));
        QVERIFY_THROWS_EXCEPTION(SerialError, port->setRts(true));
    }

    // One port object from the factory serves local and network names alike, chosen at each open.
    void factoryPicksThePortByName()
    {
        QVERIFY(isNetworkPortName("rfc2217://h:1"));
        QVERIFY(isNetworkPortName("RFC2217://h:1"));
        QVERIFY(!isNetworkPortName("/dev/ttyUSB0"));
        QVERIFY(!isNetworkPortName("COM3"));

        auto any = openablePort("/dev/orbisko-no-such-port");
        any->setListener(&rec);
        try {
            any->open();
            QFAIL("open of a missing device succeeded");
        } catch (const SerialError& e) {
            QVERIFY2(QByteArray(e.what()).contains("/dev/orbisko-no-such-port"), e.what());
        }
        QVERIFY_THROWS_EXCEPTION(SerialError, any->setRts(true));

        if (!startDisplay())
            QSKIP("needs /usr/bin/python3 with python3-serial");
        any->setPortName(sim->url());
        QCOMPARE(any->portName(), sim->url());
        rec.port = any.get();
        any->open();
        QCOMPARE(rec.events, QStringList({"open", "dsr 0"}));
        any->setRts(true);
        QTRY_COMPARE(rec.events.last(), QString("dsr 1"));
        any->close();
        QCOMPARE(rec.events.mid(rec.events.size() - 2), QStringList({"dsr 0", "close"}));
        QVERIFY(!any->connected());
    }
};

QTEST_MAIN(TestRfc2217Port)
#include "test_rfc2217port.moc"
