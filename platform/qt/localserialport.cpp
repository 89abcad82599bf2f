#include "localserialport.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace orbisko {

namespace {

// Ptys and some adapters have no modem lines: their ioctls answer ENOTTY or EINVAL. Such a line
// reads DSR low and takes RTS changes silently.
bool noModemLines(int e) { return e == ENOTTY || e == EINVAL; }

// An adapter pulled out while open: its tty is hung up and answers EIO (or the device is gone).
bool deviceGone(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EBADF; }

constexpr int kWriteTimeoutMs = 2000; // plus 2 ms per byte; the line takes about 1 ms per byte

} // namespace

LocalSerialPort::LocalSerialPort(QObject* parent) : QObject(parent)
{
    linePoll_.setInterval(kLinePollMs);
    linePoll_.setTimerType(Qt::PreciseTimer);
    connect(&linePoll_, &QTimer::timeout, this, &LocalSerialPort::pollLines);
    connect(&port_, &QSerialPort::readyRead, this, &LocalSerialPort::takeInput);
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (open_ && e == QSerialPort::ResourceError)
            portLost(port_.errorString());
    });
    events_.unread = [this] { return static_cast<std::size_t>(input_.size()); };
    events_.onLost = [this] { finishLost(); };
}

LocalSerialPort::~LocalSerialPort()
{
    linePoll_.stop();
    if (port_.isOpen())
        port_.close();
}

void LocalSerialPort::fail(const QString& text) const
{
    throw SerialError("Port " + name_ + ": " + text.toStdString());
}

void LocalSerialPort::ensureUsable() const
{
    if (!lostReason_.isEmpty())
        fail(lostReason_);
    if (!open_)
        fail(QStringLiteral("the port is not open"));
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
        fail(QStringLiteral("no port name given"));

    port_.setPortName(QString::fromStdString(name_));
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // QSerialPort takes the port's lock file and sets TIOCEXCL, which keeps out every later opener
    // but root and does not see a program that already had the device open.
    if (!port_.open(QIODevice::ReadWrite))
        fail(port_.errorString());

    const int fd = handle();
    // A flock is what pyserial, minicom and friends take; it holds against root too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        port_.close();
        fail(e == EWOULDBLOCK ? QStringLiteral("the port is in use by another program")
                              : qt_error_string(e));
    }
    // Opening a tty raises DTR and RTS; the display wants both low until RTS is raised by hand.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &lines) != 0 && !noModemLines(errno)) {
        const int e = errno;
        port_.close();
        fail(qt_error_string(e));
    }
    int bits = 0;
    bool dsr = false;
    if (::ioctl(fd, TIOCMGET, &bits) == 0) {
        dsr = (bits & TIOCM_DSR) != 0;
    } else if (!noModemLines(errno)) {
        const int e = errno;
        port_.close();
        fail(qt_error_string(e));
    }
    port_.clear(QSerialPort::AllDirections);
    input_.clear();

    dsr_ = dsr;
    open_ = true;
    events_.clear();
    linePoll_.start();
    if (SerialPortListener* l = events_.listener()) {
        l->afterOpen();
        l->dsrChanged(dsr_);
    }
}

void LocalSerialPort::close()
{
    if (!open_)
        return;
    linePoll_.stop();
    events_.clear();
    if (SerialPortListener* l = events_.listener())
        l->dsrChanged(false);
    open_ = false;
    if (port_.isOpen()) {
        port_.clear(QSerialPort::Input);
        port_.close();
    }
    input_.clear();
    if (SerialPortListener* l = events_.listener())
        l->afterClose();
}

void LocalSerialPort::setRts(bool level)
{
    ensureUsable();
    int line = TIOCM_RTS;
    if (::ioctl(handle(), level ? TIOCMBIS : TIOCMBIC, &line) != 0 && !noModemLines(errno)) {
        const QString why = qt_error_string(errno);
        if (deviceGone(errno))
            portLost(why);
        fail(why);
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
            if (!lostReason_.isEmpty())
                fail(lostReason_);
            fail(deadline.hasExpired() ? QStringLiteral("write timed out") : port_.errorString());
        }
    }
    while (::tcdrain(handle()) != 0) {
        if (errno == EINTR)
            continue;
        const int e = errno;
        if (deviceGone(e))
            portLost(qt_error_string(e));
        fail(qt_error_string(e));
    }
    // Take in what arrived during the drain before looking at DSR, so both keep their order.
    int waiting = 0;
    if (::ioctl(handle(), FIONREAD, &waiting) == 0 && waiting > 0)
        port_.waitForReadyRead(0);
    pollLines();
    if (!lostReason_.isEmpty())
        fail(lostReason_);
}

std::size_t LocalSerialPort::read(std::uint8_t* buffer, std::size_t max)
{
    if (!open_)
        fail(lostReason_.isEmpty() ? QStringLiteral("the port is not open") : lostReason_);
    const auto n = std::min<std::size_t>(max, static_cast<std::size_t>(input_.size()));
    if (n > 0) {
        std::memcpy(buffer, input_.constData(), n);
        input_.remove(0, static_cast<qsizetype>(n));
    }
    return n;
}

void LocalSerialPort::takeInput()
{
    if (!port_.isOpen())
        return;
    const QByteArray got = port_.readAll();
    if (got.isEmpty() || !open_)
        return;
    input_.append(got);
    events_.received();
}

void LocalSerialPort::pollLines()
{
    if (!open_ || !lostReason_.isEmpty() || !port_.isOpen())
        return;
    int bits = 0;
    bool level = false;
    if (::ioctl(handle(), TIOCMGET, &bits) == 0) {
        level = (bits & TIOCM_DSR) != 0;
    } else if (!noModemLines(errno)) {
        portLost(qt_error_string(errno));
        return;
    }
    if (level != dsr_) {
        dsr_ = level;
        events_.dsr(level);
    }
}

void LocalSerialPort::portLost(const QString& reason)
{
    if (!open_ || !lostReason_.isEmpty())
        return;
    lostReason_ = reason.isEmpty() ? QStringLiteral("the device is gone") : reason;
    linePoll_.stop();
    // A hung-up tty keeps signalling "readable" with nothing to read: let go of it right away (but
    // not from inside QSerialPort's own signal), then tell the listener in its turn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!lostReason_.isEmpty() && port_.isOpen())
                port_.close();
        },
        Qt::QueuedConnection);
    events_.lost();
}

void LocalSerialPort::finishLost()
{
    if (!open_)
        return;
    linePoll_.stop();
    events_.clear();
    if (SerialPortListener* l = events_.listener())
        l->dsrChanged(false);
    open_ = false;
    if (port_.isOpen())
        port_.close();
    input_.clear();
    if (SerialPortListener* l = events_.listener())
        l->afterClose();
}

} // namespace orbisko
