// The local serial binding on a pseudo-terminal: the test holds the pty's master side and plays
// the display. Ptys have no modem lines, so the modem ioctls are answered by the stand-in below.
#include "localserialport.h"

#include <QtTest>

#include <cerrno>
#include <cstdarg>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// Modem lines for ptys. Where the system answers a modem ioctl with ENOTTY/EINVAL (a pty), the
// lines are kept here: the binding drives DTR and RTS, the test drives DSR. failWith makes every
// modem ioctl fail with that errno, as a hung-up adapter does. Other ioctls go to the system.
namespace modem {
int lines = 0;
int failWith = 0;
} // namespace modem

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    using Real = int (*)(int, unsigned long, ...);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
    const bool modemRequest = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (modemRequest && modem::failWith != 0) {
        errno = modem::failWith;
        return -1;
    }
    const int r = real(fd, request, arg);
    if (r == 0 || !modemRequest || (errno != ENOTTY && errno != EINVAL))
        return r;
    int& bits = *static_cast<int*>(arg);
    constexpr int driven = TIOCM_DTR | TIOCM_RTS;
    switch (request) {
    case TIOCMGET:
        bits = modem::lines;
        break;
    case TIOCMSET:
        modem::lines = (modem::lines & ~driven) | (bits & driven);
        break;
    case TIOCMBIS:
        modem::lines |= bits & driven;
        break;
    case TIOCMBIC:
        modem::lines &= ~(bits & driven);
        break;
    }
    return 0;
}

using namespace orbisko;

namespace {

// The display's end of the line.
class Pty {
public:
    Pty()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            name_ = ::ptsname(master_);
        termios t{};
        if (!name_.empty() && ::tcgetattr(master_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(master_, TCSANOW, &t);
        }
    }
    ~Pty() { hangUp(); }
    bool ok() const { return master_ >= 0 && !name_.empty(); }
    const std::string& name() const { return name_; }

    void send(const QByteArray& bytes) { QCOMPARE(::write(master_, bytes.constData(), bytes.size()), bytes.size()); }
    // What the binding has put on the line, up to `count` bytes (waits up to 5 s for them).
    QByteArray take(int count)
    {
        QByteArray got;
        QDeadlineTimer deadline(5000);
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[4096];
            const auto n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
        return got;
    }
    void hangUp()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string name_;
};

// Records the notifications; reads at most `chunk` characters per received-character one.
class Recorder : public SerialPortListener {
public:
    SerialPort* port = nullptr;
    std::size_t chunk = 4096;
    QStringList events; // "open", "close", "dsr 0/1"
    int rxCalls = 0;
    QByteArray received;

    void afterOpen() override { events << "open"; }
    void afterClose() override { events << "close"; }
    void dsrChanged(bool level) override { events << (level ? "dsr 1" : "dsr 0"); }
    void rxChar(std::size_t) override
    {
        ++rxCalls;
        std::vector<std::uint8_t> buf(chunk);
        const std::size_t n = port->read(buf.data(), chunk);
        received.append(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(n));
    }
};

QByteArray everyByteValue()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    return all;
}

} // namespace

class TestLocalSerialPort : public QObject {
    Q_OBJECT

    std::unique_ptr<Pty> pty;
    std::unique_ptr<LocalSerialPort> port;
    Recorder rec;

    void openPort()
    {
        port->open();
        rec.events.clear();
    }
    void write(const QByteArray& bytes)
    {
        port->write(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    }

private slots:
    void init()
    {
        modem::lines = 0;
        modem::failWith = 0;
        pty = std::make_unique<Pty>();
        if (!pty->ok())
            QSKIP("no pseudo-terminal available");
        port = std::make_unique<LocalSerialPort>();
        rec = Recorder{};
        rec.port = port.get();
        port->setListener(&rec);
        port->setPortName(pty->name());
    }
    void cleanup()
    {
        port.reset();
        pty.reset();
    }

    // The kernel raises DTR and RTS when a tty opens; the binding must leave both low, set 9600 8N1
    // raw without flow control, and report the open and the present DSR before open returns.
    void openSetsUpTheLine_data()
    {
        QTest::addColumn<bool>("dsr");
        QTest::newRow("display absent") << false;
        QTest::newRow("display present") << true;
    }
    void openSetsUpTheLine()
    {
        QFETCH(bool, dsr);
        modem::lines = TIOCM_DTR | TIOCM_RTS | (dsr ? TIOCM_DSR : 0);
        // A second descriptor on the line, taken before the binding's, to look at its settings.
        const int look = ::open(pty->name().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(look >= 0);

        port->open();
        QCOMPARE(rec.events, QStringList({"open", dsr ? "dsr 1" : "dsr 0"}));
        QVERIFY(port->connected());
        QCOMPARE(modem::lines & (TIOCM_DTR | TIOCM_RTS), 0);

        termios t{};
        QCOMPARE(::tcgetattr(look, &t), 0);
        ::close(look);
        QCOMPARE(::cfgetospeed(&t), speed_t(B9600));
        QCOMPARE(::cfgetispeed(&t), speed_t(B9600));
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QCOMPARE(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), tcflag_t(0));
        QCOMPARE(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
    }

    // Every byte value crosses unchanged both ways (no CR/LF mapping, no XON/XOFF, no escapes).
    void bytesCrossUnchanged()
    {
        openPort();
        const QByteArray all = everyByteValue();
        write(all);
        QCOMPARE(pty->take(all.size()), all);

        pty->send(all);
        QTRY_COMPARE(rec.received, all);
    }

    // read hands back what is already there and never waits.
    void readReturnsAtOnce()
    {
        openPort();
        std::uint8_t buf[16];
        QCOMPARE(port->read(buf, sizeof buf), std::size_t(0));
        rec.chunk = 0; // the listener leaves the characters where they are
        pty->send("abcdef");
        QTRY_VERIFY(rec.rxCalls > 0);
        QCOMPARE(port->read(buf, 4), std::size_t(4));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(buf), 4), QByteArray("abcd"));
        QCOMPARE(port->read(buf, sizeof buf), std::size_t(2));
    }

    // A burst larger than the listener's read size is taken piece by piece: the binding notifies
    // again while the listener keeps reading and characters remain.
    void burstIsTakenPieceByPiece()
    {
        openPort();
        rec.chunk = 128;
        QByteArray burst;
        for (int i = 0; i < 2048; ++i)
            burst.append(static_cast<char>(i * 7));
        pty->send(burst);
        QTRY_COMPARE(rec.received.size(), burst.size());
        QCOMPARE(rec.received, burst);
        QVERIFY(rec.rxCalls >= 2048 / 128);
    }

    void modemLines()
    {
        openPort();
        port->setRts(true);
        QCOMPARE(modem::lines & (TIOCM_RTS | TIOCM_DTR), TIOCM_RTS);
        port->setRts(false);
        QCOMPARE(modem::lines & (TIOCM_RTS | TIOCM_DTR), 0);

        modem::lines |= TIOCM_DSR;
        QTRY_COMPARE(rec.events, QStringList({"dsr 1"}));
        modem::lines &= ~TIOCM_DSR;
        QTRY_COMPARE(rec.events, QStringList({"dsr 1", "dsr 0"}));
    }

    // What happens while a write blocks the UI thread is handed on after it, in order.
    void notificationsWaitForTheEventLoop()
    {
        openPort();
        modem::lines |= TIOCM_DSR;
        pty->send("k");
        write("x");
        QVERIFY(rec.events.isEmpty());
        QCOMPARE(rec.rxCalls, 0);
        QTRY_COMPARE(rec.received, QByteArray("k"));
        QTRY_COMPARE(rec.events, QStringList({"dsr 1"}));
    }

    // Close reports DSR low, then the close; nothing queued before it is delivered afterwards and
    // unread input is gone.
    void closeReportsAndDiscards()
    {
        openPort();
        rec.chunk = 0;
        pty->send("stale");
        QTRY_VERIFY(rec.rxCalls > 0);
        // A DSR rise and more characters, taken in during a write and still queued at the close.
        modem::lines |= TIOCM_DSR;
        pty->send("more");
        write("x");
        port->close();
        QCOMPARE(rec.events, QStringList({"dsr 0", "close"}));
        QVERIFY(!port->connected());
        QTest::qWait(50);
        QCOMPARE(rec.events, QStringList({"dsr 0", "close"}));

        std::uint8_t buf[16];
        QVERIFY_THROWS_EXCEPTION(SerialError, port->read(buf, sizeof buf));
        QVERIFY_THROWS_EXCEPTION(SerialError, port->setRts(true));
        QVERIFY_THROWS_EXCEPTION(SerialError, write("x"));

        openPort();
        QTest::qWait(50);
        QCOMPARE(port->read(buf, sizeof buf), std::size_t(0));
    }

    // Another holder of the device makes the open fail; once it lets go, the open works.
    void openIsExclusive_data()
    {
        QTest::addColumn<bool>("sameKind");
        QTest::newRow("another binding") << true;
        QTest::newRow("another program's lock") << false;
    }
    void openIsExclusive()
    {
        QFETCH(bool, sameKind);
        std::unique_ptr<LocalSerialPort> other;
        int fd = -1;
        if (sameKind) {
            other = std::make_unique<LocalSerialPort>();
            other->setPortName(pty->name());
            other->open();
        } else {
            fd = ::open(pty->name().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            QVERIFY(fd >= 0);
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        try {
            port->open();
            QFAIL("open of a held port succeeded");
        } catch (const SerialError& e) {
            QCOMPARE(e.kind(), PortErrorKind::Busy); // "… je obsadený iným programom …"
        }
        QVERIFY(!port->connected());
        QVERIFY(rec.events.isEmpty());

        if (other)
            other->close();
        if (fd >= 0)
            ::close(fd);
        port->open();
        QVERIFY(port->connected());
    }

    void missingDeviceNamesThePort()
    {
        port->setPortName("/dev/orbisko-no-such-port");
        try {
            port->open();
            QFAIL("open of a missing device succeeded");
        } catch (const SerialError& e) {
            QVERIFY2(QByteArray(e.what()).contains("/dev/orbisko-no-such-port"), e.what());
            QCOMPARE(e.kind(), PortErrorKind::NoSuchDevice);
        }
        QVERIFY(rec.events.isEmpty());
    }

    // A device this user may not open is told apart from one another program holds.
    void refusedPermissionIsNotBusy()
    {
        if (::geteuid() == 0)
            QSKIP("root opens a device whatever its permissions: a refused permission cannot be made here");
        QCOMPARE(::chmod(pty->name().c_str(), 0), 0);
        try {
            port->open();
            QFAIL("open without permission succeeded");
        } catch (const SerialError& e) {
            QCOMPARE(e.kind(), PortErrorKind::PermissionDenied);
        }
        QVERIFY(!port->connected());
    }

    // An adapter pulled out while open: the binding reports DSR low and the close by itself, and
    // the next operation fails.
    void unpluggedAdapterClosesThePort_data()
    {
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("line hung up") << true;
        QTest::newRow("modem lines fail") << false;
    }
    void unpluggedAdapterClosesThePort()
    {
        QFETCH(bool, hangUp);
        modem::lines = TIOCM_DSR;
        openPort();
        if (hangUp)
            pty->hangUp();
        else
            modem::failWith = EIO;
        QTRY_COMPARE(rec.events, QStringList({"dsr 0", "close"}));
        QVERIFY(!port->connected());
        QVERIFY_THROWS_EXCEPTION(SerialError, write("x"));
        QVERIFY_THROWS_EXCEPTION(SerialError, port->setRts(false));
        QTest::qWait(50);
        QCOMPARE(rec.events, QStringList({"dsr 0", "close"}));
    }
};

QTEST_MAIN(TestLocalSerialPort)
#include "test_localserialport.moc"
