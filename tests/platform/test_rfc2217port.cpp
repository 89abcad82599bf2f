// The network port against the simulated display (tools/simdisplay.py) and against scripted
// servers that misbehave, its pacing on a fake clock, and the port factory.
#include "localserialport.h"
#include "ports.h"
#include "rfc2217codec.h"
#include "rfc2217port.h"

#include <QtTest>
#include <QProcess>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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
        proc_.start(kPython,
                    QStringList{QStringLiteral(ORBISKO_SOURCE_DIR "/tools/simdisplay.py"), "--port", "0", "--verbose"} +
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

using namespace orbisko::telnet;

// A server on its own thread, run by a script: it answers the client's Telnet and RFC 2217
// requests the way `mode` says, and once the line is set up (it has answered the modem-state
// request) and the first serial byte has come, runs `afterSetUp` on its socket. It stops when
// the client goes or the test ends.
class ScriptedServer {
public:
    enum class Mode {
        Agree,         // a well-behaved device server, DSR low
        Silent,        // takes the connection and never says a word
        CloseAtOnce,   // closes the connection as soon as it is made
        RefuseComPort, // refuses COM-PORT-OPTION
        WrongBaud,     // answers every baud-rate request with 115200
    };

    explicit ScriptedServer(Mode mode, std::function<void(QTcpSocket&)> afterSetUp = {})
        : mode_(mode), afterSetUp_(std::move(afterSetUp))
    {
        std::promise<quint16> listening;
        auto port = listening.get_future();
        thread_ = std::thread([this, &listening] { serve(listening); });
        port_ = port.get();
    }
    ~ScriptedServer()
    {
        stop_ = true;
        thread_.join();
    }
    std::string url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    bool finished() const { return finished_; }
    qint64 sent() const { return sent_; } // serial data bytes afterSetUp sent
    void addSent(qint64 n) { sent_ += n; }
    bool stopping() const { return stop_; }

private:
    void serve(std::promise<quint16>& listening)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        listening.set_value(server.serverPort());
        while (!stop_ && !server.hasPendingConnections())
            server.waitForNewConnection(50);
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (socket) {
            if (mode_ == Mode::CloseAtOnce)
                socket->abort();
            else
                talk(*socket);
        }
        finished_ = true;
    }

    void send(QTcpSocket& s, std::initializer_list<std::uint8_t> head, const QByteArray& value = {},
              std::initializer_list<std::uint8_t> tail = {})
    {
        QByteArray out;
        for (std::uint8_t b : head)
            out.append(char(b));
        out += value;
        for (std::uint8_t b : tail)
            out.append(char(b));
        s.write(out);
        s.waitForBytesWritten(1000);
    }

    void answer(QTcpSocket& s, std::uint8_t command, QByteArray value)
    {
        using namespace orbisko::rfc2217;
        if (command == NOTIFY_MODEMSTATE)
            value = QByteArray(1, '\0');
        if (command == SET_BAUDRATE && mode_ == Mode::WrongBaud)
            value = QByteArray("\x00\x01\xC2\x00", 4);
        value.replace(QByteArray(1, char(IAC)), QByteArray(2, char(IAC)));
        send(s, {IAC, SB, COM_PORT_OPTION, std::uint8_t(command + kServerOffset)}, value, {IAC, SE});
        if (command == NOTIFY_MODEMSTATE)
            setUp_ = true;
    }

    void talk(QTcpSocket& s)
    {
        QByteArray in;
        while (!stop_ && s.state() == QAbstractSocket::ConnectedState) {
            if (!s.waitForReadyRead(50))
                continue;
            in += s.readAll();
            if (mode_ == Mode::Silent) {
                in.clear();
                continue;
            }
            // Whole commands only; what is cut off waits for more.
            qsizetype i = 0;
            while (i < in.size()) {
                const auto b = std::uint8_t(in[i]);
                if (b != IAC) {
                    ++i;
                    if (setUp_ && afterSetUp_)
                        std::exchange(afterSetUp_, nullptr)(s);
                    continue;
                }
                if (i + 2 >= in.size())
                    break;
                const auto verb = std::uint8_t(in[i + 1]);
                if (verb == SB) {
                    const qsizetype end = in.indexOf(QByteArray("\xFF\xF0", 2), i);
                    if (end < 0)
                        break;
                    QByteArray value = in.mid(i + 4, end - i - 4);
                    value.replace(QByteArray(2, char(IAC)), QByteArray(1, char(IAC)));
                    answer(s, std::uint8_t(in[i + 3]), value);
                    i = end + 2;
                    continue;
                }
                const auto option = std::uint8_t(in[i + 2]);
                const bool refuse = mode_ == Mode::RefuseComPort && option == COM_PORT_OPTION;
                if (verb == WILL)
                    send(s, {IAC, refuse ? DONT : DO, option});
                else if (verb == DO)
                    send(s, {IAC, refuse ? WONT : WILL, option});
                i += 3;
            }
            in = in.mid(i);
        }
    }

    Mode mode_;
    std::function<void(QTcpSocket&)> afterSetUp_;
    bool setUp_ = false;
    std::thread thread_;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<qint64> sent_{0};
};

// A clock that only moves when the port waits on it, and records each wait.
class FakeLineClock : public LineClock {
public:
    std::chrono::nanoseconds now() const override { return now_; }
    void sleepUntil(std::chrono::nanoseconds time) override
    {
        waits.push_back(time - now_);
        now_ = std::max(now_, time);
    }
    void advance(std::chrono::nanoseconds d) { now_ += d; }
    std::vector<std::chrono::nanoseconds> waits;

private:
    std::chrono::nanoseconds now_{5'000'000'000};
};

// The kind of the SerialError that `f` throws; -1 when it throws none.
template <class F>
int errorKind(F f, std::string* what = nullptr)
{
    try {
        f();
    } catch (const SerialError& e) {
        if (what)
            *what = e.what();
        return static_cast<int>(e.kind());
    }
    return -1;
}

} // namespace

// Kinds compare as numbers, so that a failure prints both.
#define QCOMPARE_KIND(actual, expected) QCOMPARE((actual), static_cast<int>(expected))

Q_DECLARE_METATYPE(ScriptedServer::Mode)
Q_DECLARE_METATYPE(PortErrorKind)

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
        QCOMPARE_KIND(errorKind([&] { port->open(); }), PortErrorKind::NoAnswer);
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
            QCOMPARE(e.kind(), PortErrorKind::Refused);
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

    // The factory makes the port class the name asks for, and refuses a malformed name before
    // anything is opened.
    void factoryPicksThePortByName()
    {
        auto local = openablePort("/dev/orbisko-no-such-port");
        QVERIFY(dynamic_cast<LocalSerialPort*>(local.get()));
        QCOMPARE(local->portName(), std::string("/dev/orbisko-no-such-port"));
        QCOMPARE_KIND(errorKind([&] { local->open(); }), PortErrorKind::NoSuchDevice);
        QVERIFY_THROWS_EXCEPTION(SerialError, local->setRts(true));

        for (const char* bad : {"rfc2217:///", "rfc2217://", "rfc2217://host", "tcp://host:1", ""})
            QCOMPARE_KIND(errorKind([&] { openablePort(bad); }), PortErrorKind::BadName);

        if (!startDisplay())
            QSKIP("needs /usr/bin/python3 with python3-serial");
        auto network = openablePort(sim->url());
        QVERIFY(dynamic_cast<Rfc2217Port*>(network.get()));
        rec.port = network.get();
        network->setListener(&rec);
        network->open();
        QCOMPARE(rec.events, QStringList({"open", "dsr 0"}));
        network->setRts(true);
        QTRY_COMPARE(rec.events.last(), QString("dsr 1"));
        network->close();
        QCOMPARE(rec.events.mid(rec.events.size() - 2), QStringList({"dsr 0", "close"}));
        QVERIFY(!network->connected());
    }

    // Every way a server can fail the open is told apart, so that the user reads its cause.
    void failedOpenSaysWhy_data()
    {
        QTest::addColumn<ScriptedServer::Mode>("mode");
        QTest::addColumn<PortErrorKind>("kind");
        QTest::newRow("closes at once") << ScriptedServer::Mode::CloseAtOnce << PortErrorKind::PeerClosed;
        QTest::newRow("refuses COM-PORT-OPTION") << ScriptedServer::Mode::RefuseComPort << PortErrorKind::BadAnswer;
        QTest::newRow("another baud rate") << ScriptedServer::Mode::WrongBaud << PortErrorKind::BadAnswer;
    }
    void failedOpenSaysWhy()
    {
        QFETCH(ScriptedServer::Mode, mode);
        QFETCH(PortErrorKind, kind);
        ScriptedServer server(mode);
        port->setPortName(server.url());
        std::string what;
        QCOMPARE_KIND(errorKind([&] { port->open(); }, &what), kind);
        QVERIFY2(QByteArray::fromStdString(what).contains(server.url().c_str()), what.c_str());
        QVERIFY(!port->connected());
        QVERIFY(rec.events.isEmpty());
    }

    void unknownHost()
    {
        port->setPortName("rfc2217://orbisko-no-such-host.invalid:7000");
        QCOMPARE_KIND(errorKind([&] { port->open(); }), PortErrorKind::HostNotFound);
        QVERIFY(rec.events.isEmpty());
    }

    // A listener whose queue of connections is full lets new ones hang, as an address nobody
    // answers at does: the open gives up after its connect time-out.
    void connectionNotMadeInTime()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        QCOMPARE(::listen(fd, 0), 0);
        QCOMPARE(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        const quint16 tcpPort = ntohs(address.sin_port);
        std::vector<std::unique_ptr<QTcpSocket>> queued;
        for (int i = 0; i < 4; ++i) {
            queued.push_back(std::make_unique<QTcpSocket>());
            queued.back()->connectToHost(QHostAddress::LocalHost, tcpPort);
            queued.back()->waitForConnected(100);
        }
        port->setPortName("rfc2217://127.0.0.1:" + std::to_string(tcpPort));
        const int kind = errorKind([&] { port->open(); });
        ::close(fd);
        QCOMPARE_KIND(kind, PortErrorKind::Unreachable);
        QVERIFY(rec.events.isEmpty());
    }

    // A write returns when the remote line has sent its characters at 9600 baud, 10 bit times a
    // character; characters handed over while it is busy queue behind the others.
    void writesArePacedAtTheLineRate()
    {
        ScriptedServer server(ScriptedServer::Mode::Agree);
        auto clockOwned = std::make_unique<FakeLineClock>();
        FakeLineClock* clock = clockOwned.get();
        Rfc2217Port paced(std::move(clockOwned));
        paced.setPortName(server.url());
        paced.open();
        using std::chrono::nanoseconds;
        write(paced, "x");
        write(paced, QByteArray("\x00\x20\xFF", 3)); // 0xFF goes doubled, but is one character
        clock->advance(nanoseconds(20'000'000));     // a pause: the line is idle again
        write(paced, QByteArray(32, 'a'));
        QCOMPARE(clock->waits,
                 (std::vector<nanoseconds>{nanoseconds(1'041'666), nanoseconds(3'125'000), nanoseconds(33'333'333)}));
        paced.close();
    }

    // A server that floods the line while nobody reads (the dialog during a write) costs a bounded
    // amount: what does not fit the unread input is dropped and counted, none of it kept twice.
    void floodWhileNobodyReadsStaysBounded()
    {
        constexpr qint64 kFlood = 48 * 1024 * 1024;
        ScriptedServer* self = nullptr;
        ScriptedServer server(ScriptedServer::Mode::Agree, [&self](QTcpSocket& s) {
            const QByteArray chunk(256 * 1024, 'A');
            for (qint64 sent = 0; sent < kFlood && !self->stopping(); sent += chunk.size()) {
                s.write(chunk);
                while (s.bytesToWrite() > 0) {
                    if (self->stopping() || s.state() != QAbstractSocket::ConnectedState)
                        return;
                    s.waitForBytesWritten(100);
                }
                self->addSent(chunk.size());
            }
        });
        self = &server;
        rec.chunk = 0; // the listener reads nothing
        port->setPortName(server.url());
        port->open();
        for (int i = 0; i < 20; ++i)
            write(*port, "x"); // the writes go on while the flood comes in
        QTRY_VERIFY_WITH_TIMEOUT(server.sent() == kFlood, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(qint64(port->droppedInput()) + Rfc2217Port::kInputLimit, kFlood, 30000);
        std::vector<std::uint8_t> all(2 * Rfc2217Port::kInputLimit);
        QCOMPARE(qint64(port->read(all.data(), all.size())), Rfc2217Port::kInputLimit);
        QCOMPARE(all[0], std::uint8_t('A'));
        QVERIFY(port->connected());
    }

    // A sub-negotiation without end, while the port is open: the connection ends with the reason,
    // the listener hears the port close, and the server's further bytes are not taken.
    void endlessSubnegotiationEndsTheConnection()
    {
        ScriptedServer* self = nullptr;
        ScriptedServer server(ScriptedServer::Mode::Agree, [&self](QTcpSocket& s) {
            s.write(QByteArray("\xFF\xFA\x2C\x6B", 4)); // IAC SB COM-PORT-OPTION NOTIFY-MODEMSTATE
            const QByteArray chunk(64 * 1024, ' ');
            for (int i = 0; i < 2000 && !self->stopping() && s.state() == QAbstractSocket::ConnectedState; ++i) {
                s.write(chunk);
                while (s.bytesToWrite() > 0 && !self->stopping() && s.state() == QAbstractSocket::ConnectedState)
                    s.waitForBytesWritten(100);
            }
        });
        self = &server;
        port->setPortName(server.url());
        port->open();
        rec.events.clear();
        write(*port, "x");
        QTRY_COMPARE(rec.events, QStringList({"dsr 0", "close"}));
        QVERIFY(!port->connected());
        try {
            write(*port, "x");
            QFAIL("write after the connection ended succeeded");
        } catch (const SerialError& e) {
            QVERIFY2(QByteArray(e.what()).contains("sub-negotiation longer than 256 bytes"), e.what());
        }
        QTRY_VERIFY(server.finished()); // the server saw the connection end
        QVERIFY(rec.received.isEmpty());
    }
};

QTEST_MAIN(TestRfc2217Port)
#include "test_rfc2217port.moc"
