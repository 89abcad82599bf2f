#include "localserialport.h"

#include <QDeadlineTimer>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace orbisko {

namespace {

constexpr int kWriteTimeoutMs = 2000; // plus 2 ms per byte; the line takes about 1 ms per byte

// What QSerialPort does not do the way the display needs, per system. Each call returns an empty
// text on success, else the reason; `gone` tells that the device itself went away.
struct LineError {
    QString text;
    bool gone = false;
    bool busy = false; // another program holds the port
    explicit operator bool() const { return !text.isEmpty(); }
};

#ifdef Q_OS_UNIX
int fdOf(const QSerialPort& port) { return static_cast<int>(port.handle()); }

// Ptys and some adapters have no modem lines: their ioctls answer ENOTTY or EINVAL. Such a line
// reads DSR low and takes RTS changes silently.
bool noModemLines(int e) { return e == ENOTTY || e == EINVAL; }

// An adapter pulled out while open: its tty is hung up and answers EIO (or the device is gone).
bool deviceGone(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EBADF; }

LineError errnoError(int e) { return LineError{qt_error_string(e), deviceGone(e)}; }

// QSerialPort takes the port's lock file and sets TIOCEXCL, which keeps out every later opener
// but root and does not see a program that already had the device open. A flock is what
// pyserial, minicom and friends take; it holds against root too.
LineError lockExclusive(QSerialPort& port)
{
    if (::flock(fdOf(port), LOCK_EX | LOCK_NB) == 0)
        return {};
    const int e = errno;
    return LineError{e == EWOULDBLOCK ? QStringLiteral("the port is in use by another program") : qt_error_string(e),
                     false, e == EWOULDBLOCK};
}

LineError setLines(QSerialPort& port, bool dtr, bool rts, bool level)
{
    int lines = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    if (::ioctl(fdOf(port), level ? TIOCMBIS : TIOCMBIC, &lines) != 0 && !noModemLines(errno))
        return errnoError(errno);
    return {};
}

LineError readDsr(QSerialPort& port, bool& level)
{
    int bits = 0;
    level = false;
    if (::ioctl(fdOf(port), TIOCMGET, &bits) == 0)
        level = (bits & TIOCM_DSR) != 0;
    else if (!noModemLines(errno))
        return errnoError(errno);
    return {};
}

LineError drain(QSerialPort& port)
{
    while (::tcdrain(fdOf(port)) != 0) {
        if (errno != EINTR)
            return errnoError(errno);
    }
    return {};
}

bool inputWaiting(QSerialPort& port)
{
    int waiting = 0;
    return ::ioctl(fdOf(port), FIONREAD, &waiting) == 0 && waiting > 0;
}

// QSerialPort says "permission error" both for a device this user may not open and for one whose
// lock file or exclusive mode another program holds: the device's own access rights tell them
// apart.
PortErrorKind permissionErrorKind(const QSerialPort& port)
{
    const QString name = port.portName();
    const QByteArray path = (name.startsWith('/') ? name : QStringLiteral("/dev/") + name).toLocal8Bit();
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return PortErrorKind::PermissionDenied;
    return PortErrorKind::Busy;
}
#else
// Elsewhere a serial port is opened for this program alone, and QSerialPort drives the lines.
LineError lockExclusive(QSerialPort&) { return {}; }

LineError portError(QSerialPort& port)
{
    return LineError{port.errorString(), port.error() == QSerialPort::ResourceError};
}

LineError setLines(QSerialPort& port, bool dtr, bool rts, bool level)
{
    if ((dtr && !port.setDataTerminalReady(level)) || (rts && !port.setRequestToSend(level)))
        return portError(port);
    return {};
}

LineError readDsr(QSerialPort& port, bool& level)
{
    port.clearError();
    const QSerialPort::PinoutSignals pins = port.pinoutSignals();
    if (port.error() != QSerialPort::NoError && port.error() != QSerialPort::UnsupportedOperationError)
        return portError(port);
    level = pins.testFlag(QSerialPort::DataSetReadySignal);
    return {};
}

LineError drain(QSerialPort& port)
{
#ifdef Q_OS_WIN
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(port.handle())))
        return portError(port);
#else
    (void)port;
#endif
    return {};
}

bool inputWaiting(QSerialPort&) { return true; }

// Windows refuses a port another program holds with "access denied".
PortErrorKind permissionErrorKind(const QSerialPort&) { return PortErrorKind::Busy; }
#endif

PortErrorKind openErrorKind(const QSerialPort& port)
{
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return PortErrorKind::NoSuchDevice;
    case QSerialPort::PermissionError:
        return permissionErrorKind(port);
    case QSerialPort::OpenError: // already open in this program
        return PortErrorKind::Busy;
    default:
        return PortErrorKind::Other;
    }
}

} // namespace

LocalSerialPort::LocalSerialPort(QObject* parent) : QtSerialPortBase(QStringLiteral("the device is gone"), parent)
{
    linePoll_.setInterval(kLinePollMs);
    linePoll_.setTimerType(Qt::PreciseTimer);
    connect(&linePoll_, &QTimer::timeout, this, &LocalSerialPort::pollLines);
    port_.setReadBufferSize(kInputLimit); // the rest waits in the driver, then overruns there
    connect(&port_, &QSerialPort::readyRead, this, &LocalSerialPort::takeInput);
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (open_ && e == QSerialPort::ResourceError)
            portLost(port_.errorString());
    });
}

LocalSerialPort::~LocalSerialPort()
{
    linePoll_.stop();
    if (port_.isOpen())
        port_.close();
}

void LocalSerialPort::open()
{
    if (open_)
        return;
    if (port_.isOpen())
        port_.close(); // what a lost adapter left behind
    lostReason_.clear();
    input_.clear();
    if (name_.empty())
        fail(QStringLiteral("no port name given"), PortErrorKind::BadName);

    port_.setPortName(QString::fromStdString(name_));
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // QSerialPort takes the port's lock file and sets TIOCEXCL, which keeps out every later opener
    // but root and does not see a program that already had the device open.
    if (!port_.open(QIODevice::ReadWrite))
        fail(port_.errorString(), openErrorKind(port_));

    // Opening a port raises DTR and RTS; the display wants both low until RTS is raised by hand.
    bool dsr = false;
    LineError e = lockExclusive(port_);
    if (!e)
        e = setLines(port_, true, true, false);
    if (!e)
        e = readDsr(port_, dsr);
    if (e) {
        port_.close();
        fail(e.text, e.busy ? PortErrorKind::Busy : PortErrorKind::Other);
    }
    port_.clear(QSerialPort::AllDirections);
    input_.clear();

    dsr_ = dsr;
    linePoll_.start();
    becomeOpen();
}

void LocalSerialPort::stopWatching() { linePoll_.stop(); }

void LocalSerialPort::releaseDevice(bool orderly)
{
    if (!port_.isOpen())
        return;
    if (orderly)
        port_.clear(QSerialPort::Input);
    port_.close();
}

void LocalSerialPort::setRts(bool level)
{
    ensureUsable();
    if (const LineError e = setLines(port_, false, true, level)) {
        if (e.gone)
            portLost(e.text);
        fail(e.text);
    }
}

void LocalSerialPort::write(const std::uint8_t* data, std::size_t n)
{
    ensureUsable();
    if (n == 0)
        return;
    const auto size = static_cast<qint64>(n);
    if (port_.write(reinterpret_cast<const char*>(data), size) != size)
        fail(port_.errorString());
    // waitForBytesWritten also takes in what arrives meanwhile (readyRead is queued, not handed on).
    QDeadlineTimer deadline(kWriteTimeoutMs + 2 * size);
    while (port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
            failIfLost();
            fail(deadline.hasExpired() ? QStringLiteral("write timed out") : port_.errorString());
        }
    }
    if (const LineError e = drain(port_)) {
        if (e.gone)
            portLost(e.text);
        fail(e.text);
    }
    // Take in what arrived during the drain before looking at DSR, so both keep their order.
    if (inputWaiting(port_))
        port_.waitForReadyRead(0);
    pollLines();
    failIfLost();
}

void LocalSerialPort::takeInput()
{
    if (!port_.isOpen())
        return;
    const QByteArray got = port_.readAll();
    if (got.isEmpty() || !open_)
        return;
    received(got.constData(), got.size());
}

void LocalSerialPort::pollLines()
{
    if (!open_ || !lostReason_.isEmpty() || !port_.isOpen())
        return;
    bool level = false;
    if (const LineError e = readDsr(port_, level)) {
        portLost(e.text);
        return;
    }
    if (level != dsr_) {
        dsr_ = level;
        events_.dsr(level);
    }
}

void LocalSerialPort::deviceLost()
{
    // A hung-up tty keeps signalling "readable" with nothing to read: let go of it right away (but
    // not from inside QSerialPort's own signal), then tell the listener in its turn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!lostReason_.isEmpty() && port_.isOpen())
                port_.close();
        },
        Qt::QueuedConnection);
}

} // namespace orbisko
