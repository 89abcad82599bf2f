#include "rfc2217port.h"

#include "portname.h"
#include "qttimer.h"

#include <QAbstractSocket>

#include <algorithm>

namespace orbisko {

using namespace rfc2217;
using Bytes = Rfc2217Codec::Bytes;

namespace {

Bytes bigEndian32(std::uint32_t v)
{
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

const QString kPeerClosed = QStringLiteral("the server closed the connection");

PortErrorKind connectErrorKind(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return PortErrorKind::Refused;
    case QAbstractSocket::HostNotFoundError:
        return PortErrorKind::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
        return PortErrorKind::Unreachable;
    case QAbstractSocket::RemoteHostClosedError:
        return PortErrorKind::PeerClosed;
    default:
        return PortErrorKind::Other;
    }
}

} // namespace

std::chrono::nanoseconds LineClock::now() const { return std::chrono::steady_clock::now().time_since_epoch(); }

void LineClock::sleepUntil(std::chrono::nanoseconds time)
{
    // Precisely: a plain sleep's overshoot would add up over the thousands of one-byte writes.
    orbisko::sleepUntil(
        std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(time)));
}

Rfc2217Port::Rfc2217Port(std::unique_ptr<LineClock> clock, QObject* parent)
    : QtSerialPortBase(QStringLiteral("the connection is gone"), parent),
      clock_(clock ? std::move(clock) : std::make_unique<LineClock>())
{
    socket_.setReadBufferSize(kSocketBufferBytes);
    codec_.onData = [this](const std::uint8_t* data, std::size_t n) {
        if (open_)
            received(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n));
    };
    codec_.onModemState = [this](std::uint8_t state) { modemState(state); };
    connect(&socket_, &QTcpSocket::readyRead, this, &Rfc2217Port::pump);
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if (open_)
            portLost(kPeerClosed);
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (open_ && e != QAbstractSocket::SocketTimeoutError)
            portLost(socket_.errorString());
    });
}

Rfc2217Port::~Rfc2217Port()
{
    open_ = false;
    socket_.disconnect(this);
    socket_.abort();
}

void Rfc2217Port::open()
{
    if (open_)
        return;
    lostReason_.clear();
    const PortAddress address = parsePortName(name_); // throws for a malformed name
    if (!address.network)
        fail(QStringLiteral("not a network port name; expected rfc2217://HOST:PORT"), PortErrorKind::BadName);

    codec_.reset();
    pacer_.reset();
    input_.clear();
    dsr_ = false;

    socket_.abort();
    socket_.connectToHost(QString::fromStdString(address.host), address.tcpPort);
    if (!socket_.waitForConnected(kAnswerTimeoutMs)) {
        const QString why = socket_.errorString();
        const PortErrorKind kind = connectErrorKind(socket_.error());
        socket_.abort();
        fail(why, kind);
    }
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    try {
        negotiate(QDeadlineTimer(kAnswerTimeoutMs));
    } catch (...) {
        socket_.abort();
        throw;
    }
    input_.clear(); // nothing from before the line was set up counts
    becomeOpen();
}

void Rfc2217Port::negotiate(const QDeadlineTimer& deadline)
{
    sendRaw(codec_.start());
    if (!waitFor([this] { return codec_.settled(); }, deadline))
        failNegotiation("the Telnet options");
    if (!codec_.comPortAgreed())
        fail(QStringLiteral("the server does not offer RFC 2217 (COM-PORT-OPTION)"), PortErrorKind::BadAnswer);
    if (!codec_.binaryAgreed())
        fail(QStringLiteral("the server refuses binary transmission"), PortErrorKind::BadAnswer);

    expect(SET_BAUDRATE, bigEndian32(kBaudRate), deadline, "9600 baud");
    expect(SET_DATASIZE, {8}, deadline, "8 data bits");
    expect(SET_PARITY, {PARITY_NONE}, deadline, "no parity");
    expect(SET_STOPSIZE, {STOPSIZE_ONE}, deadline, "1 stop bit");
    expect(SET_CONTROL, {CONTROL_NO_FLOW}, deadline, "no flow control");
    expect(SET_CONTROL, {CONTROL_DTR_OFF}, deadline, "DTR off");
    expect(SET_CONTROL, {CONTROL_RTS_OFF}, deadline, "RTS off");
    expect(PURGE_DATA, {PURGE_BOTH}, deadline, "purging its buffers");

    // Only DSR and its change are of interest. Not every server answers the mask; the modem-state
    // request that follows is answered with the present state.
    sendRaw(Rfc2217Codec::request(SET_MODEMSTATE_MASK, {MODEM_DSR | MODEM_DSR_CHANGED}));
    const std::size_t seen = codec_.modemStates();
    sendRaw(Rfc2217Codec::request(NOTIFY_MODEMSTATE, {}));
    const qint64 left = deadline.remainingTime();
    waitFor([this, seen] { return codec_.modemStates() > seen; },
            QDeadlineTimer(left < 0 ? kModemStateWaitMs : std::min<qint64>(left, kModemStateWaitMs)));
    if (codec_.failed())
        fail(QString::fromStdString(codec_.error()), PortErrorKind::BadAnswer);
    if (socket_.state() != QAbstractSocket::ConnectedState)
        fail(kPeerClosed, PortErrorKind::PeerClosed);
}

// Why waiting for the server's answer about `what` ended without one.
void Rfc2217Port::failNegotiation(const char* what)
{
    if (codec_.failed())
        fail(QString::fromStdString(codec_.error()), PortErrorKind::BadAnswer);
    if (socket_.state() != QAbstractSocket::ConnectedState)
        fail(kPeerClosed, PortErrorKind::PeerClosed);
    fail(QStringLiteral("the server did not answer the request for %1 in time").arg(QLatin1String(what)),
         PortErrorKind::NoAnswer);
}

void Rfc2217Port::expect(std::uint8_t command, const Bytes& value, const QDeadlineTimer& deadline, const char* what)
{
    codec_.forgetAnswer(command);
    sendRaw(Rfc2217Codec::request(command, value));
    if (!waitFor([this, command] { return codec_.answer(command).has_value(); }, deadline)) {
        if (open_ && (socket_.state() != QAbstractSocket::ConnectedState || codec_.failed())) {
            portLost(codec_.failed() ? QString::fromStdString(codec_.error()) : kPeerClosed);
            failIfLost();
        }
        failNegotiation(what);
    }
    if (*codec_.answer(command) != value)
        fail(QStringLiteral("the server did not agree to %1").arg(QLatin1String(what)), PortErrorKind::BadAnswer);
}

bool Rfc2217Port::waitFor(const std::function<bool()>& done, const QDeadlineTimer& deadline)
{
    while (!done()) {
        if (socket_.state() != QAbstractSocket::ConnectedState || codec_.failed())
            return false;
        socket_.flush(); // the answers the codec owes to the server's own requests
        if (socket_.bytesAvailable() == 0) {
            if (deadline.hasExpired())
                return false;
            socket_.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
        }
        pump();
    }
    return true;
}

void Rfc2217Port::sendRaw(const Bytes& bytes)
{
    const auto size = static_cast<qint64>(bytes.size());
    if (socket_.state() != QAbstractSocket::ConnectedState ||
        socket_.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        const QString why = socket_.state() == QAbstractSocket::ConnectedState ? socket_.errorString() : kPeerClosed;
        portLost(why);
        fail(why, PortErrorKind::PeerClosed);
    }
    while (socket_.bytesToWrite() > 0) {
        if (!socket_.waitForBytesWritten(kAnswerTimeoutMs)) {
            const bool connected = socket_.state() == QAbstractSocket::ConnectedState;
            const QString why = connected ? QStringLiteral("the server does not take data") : kPeerClosed;
            portLost(why);
            fail(why, connected ? PortErrorKind::NoAnswer : PortErrorKind::PeerClosed);
        }
    }
}

void Rfc2217Port::pump()
{
    if (pumping_) // the socket's waits may call back in here
        return;
    pumping_ = true;
    char chunk[16 * 1024];
    qint64 got = 0;
    qint64 taken = 0;
    // A server that sends without pause must not keep the event loop here: a bounded amount per
    // turn, the rest in the next.
    while (taken < kSocketBufferBytes && (got = socket_.read(chunk, sizeof chunk)) > 0) {
        taken += got;
        // After a broken stream (or a loss) the rest is read only to be dropped.
        if (codec_.failed() || !lostReason_.isEmpty())
            continue;
        codec_.feed(reinterpret_cast<const std::uint8_t*>(chunk), static_cast<std::size_t>(got));
        const Bytes replies = codec_.takeReplies();
        if (!replies.empty())
            socket_.write(reinterpret_cast<const char*>(replies.data()), static_cast<qint64>(replies.size()));
        if (codec_.failed())
            portLost(QString::fromStdString(codec_.error()));
        else if (socket_.bytesToWrite() > kMaxUnsentBytes)
            portLost(QStringLiteral("the server does not take the answers to its requests"));
    }
    pumping_ = false;
    if (taken >= kSocketBufferBytes && socket_.bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Rfc2217Port::pump, Qt::QueuedConnection);
}

void Rfc2217Port::modemState(std::uint8_t state)
{
    const bool level = (state & MODEM_DSR) != 0;
    if (level == dsr_)
        return;
    dsr_ = level;
    if (open_)
        events_.dsr(level);
}

void Rfc2217Port::setRts(bool level)
{
    ensureUsable();
    expect(SET_CONTROL, {level ? CONTROL_RTS_ON : CONTROL_RTS_OFF}, QDeadlineTimer(kAnswerTimeoutMs),
           level ? "RTS on" : "RTS off");
}

void Rfc2217Port::write(const std::uint8_t* data, std::size_t n)
{
    ensureUsable();
    if (n == 0)
        return;
    const auto handedOver = clock_->now();
    sendRaw(Rfc2217Codec::escape(data, n));
    clock_->sleepUntil(pacer_.handOver(n, handedOver));
    failIfLost();
}

void Rfc2217Port::close()
{
    if (!open_)
        socket_.abort();
    QtSerialPortBase::close();
}

void Rfc2217Port::deviceLost()
{
    // The connection is over: the server's further bytes are not waited for. Not from inside the
    // socket's own signal: on the next turn of the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!lostReason_.isEmpty())
                socket_.abort();
        },
        Qt::QueuedConnection);
}

void Rfc2217Port::releaseDevice(bool orderly)
{
    if (orderly) {
        socket_.disconnectFromHost();
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            socket_.waitForDisconnected(200);
    }
    socket_.abort();
}

} // namespace orbisko
