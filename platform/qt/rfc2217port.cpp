#include "rfc2217port.h"

#include "qttimer.h"

#include <QAbstractSocket>

#include <algorithm>
#include <cctype>
#include <thread>

namespace orbisko {

namespace {

// Telnet (RFC 854, 856) and its COM-PORT-OPTION (RFC 2217).
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t BINARY = 0, SGA = 3, COM_PORT_OPTION = 44;

constexpr std::uint8_t SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4,
                       SET_CONTROL = 5, NOTIFY_MODEMSTATE = 7, SET_MODEMSTATE_MASK = 11,
                       PURGE_DATA = 12;
constexpr std::uint8_t kServerOffset = 100; // the server answers command c with c + 100

constexpr std::uint8_t PARITY_NONE = 1, STOPSIZE_ONE = 1;
constexpr std::uint8_t CONTROL_NO_FLOW = 1, CONTROL_DTR_OFF = 9, CONTROL_RTS_ON = 11,
                       CONTROL_RTS_OFF = 12;
constexpr std::uint8_t PURGE_BOTH = 3;
constexpr std::uint8_t MODEM_DSR = 0x20, MODEM_DSR_CHANGED = 0x02;

bool weOffer(std::uint8_t option) { return option == BINARY || option == SGA || option == COM_PORT_OPTION; }

QByteArray bytes(std::initializer_list<std::uint8_t> list)
{
    QByteArray b;
    for (std::uint8_t c : list)
        b.append(static_cast<char>(c));
    return b;
}

QByteArray bigEndian32(std::uint32_t v)
{
    return bytes({std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// 0xFF is Telnet's IAC: in data and in subnegotiation values it goes doubled.
QByteArray escaped(const std::uint8_t* data, std::size_t n)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(n + n / 8 + 1));
    for (std::size_t i = 0; i < n; ++i) {
        out.append(static_cast<char>(data[i]));
        if (data[i] == IAC)
            out.append(static_cast<char>(IAC));
    }
    return out;
}

} // namespace

std::optional<Rfc2217Port::Address> Rfc2217Port::parseName(const std::string& name)
{
    static const std::string scheme = "rfc2217://";
    if (name.size() <= scheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != scheme[i])
            return std::nullopt;
    std::string rest = name.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();

    std::string host, port;
    if (rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.find(':');
        if (colon == std::string::npos || rest.find(':', colon + 1) != std::string::npos)
            return std::nullopt;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty() || port.empty() || port.size() > 5)
        return std::nullopt;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = std::stoi(port);
    if (number < 1 || number > 65535)
        return std::nullopt;
    return Address{QString::fromStdString(host), static_cast<quint16>(number)};
}

Rfc2217Port::Rfc2217Port(QObject* parent) : QtSerialPortBase(QStringLiteral("the connection is gone"), parent)
{
    connect(&socket_, &QTcpSocket::readyRead, this, &Rfc2217Port::pump);
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if (open_)
            portLost(QStringLiteral("the server closed the connection"));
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
    const auto address = parseName(name_);
    if (!address)
        fail(QStringLiteral("not a network port name; expected rfc2217://HOST:PORT"));

    parse_ = Parse::Data;
    sub_.clear();
    us_.fill(Side::No);
    him_.fill(Side::No);
    for (auto& a : answers_)
        a.reset();
    input_.clear();
    dsr_ = false;
    modemStates_ = 0;
    lineFreeAt_ = {};

    socket_.abort();
    socket_.connectToHost(address->host, address->port);
    if (!socket_.waitForConnected(kAnswerTimeoutMs)) {
        const QString why = socket_.errorString();
        socket_.abort();
        fail(why);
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
    us_[COM_PORT_OPTION] = Side::WantYes;
    us_[BINARY] = Side::WantYes;
    him_[BINARY] = Side::WantYes;
    QByteArray hello;
    hello += bytes({IAC, WILL, COM_PORT_OPTION});
    hello += bytes({IAC, WILL, BINARY});
    hello += bytes({IAC, DO, BINARY});
    sendRaw(hello);
    const bool settled = waitFor(
        [this] {
            return us_[COM_PORT_OPTION] != Side::WantYes && us_[BINARY] != Side::WantYes &&
                   him_[BINARY] != Side::WantYes;
        },
        deadline);
    if (!settled)
        fail(socket_.state() == QAbstractSocket::ConnectedState
                 ? QStringLiteral("the server did not agree to RFC 2217 in time")
                 : QStringLiteral("the server closed the connection"));
    // Some servers answer our WILL, some offer their own WILL: either means they speak RFC 2217.
    if (us_[COM_PORT_OPTION] != Side::Yes && him_[COM_PORT_OPTION] != Side::Yes)
        fail(QStringLiteral("the server does not offer RFC 2217 (COM-PORT-OPTION)"));
    if (us_[BINARY] != Side::Yes || him_[BINARY] != Side::Yes)
        fail(QStringLiteral("the server refuses binary transmission"));

    expect(SET_BAUDRATE, bigEndian32(kBaudRate), deadline, "9600 baud");
    expect(SET_DATASIZE, bytes({8}), deadline, "8 data bits");
    expect(SET_PARITY, bytes({PARITY_NONE}), deadline, "no parity");
    expect(SET_STOPSIZE, bytes({STOPSIZE_ONE}), deadline, "1 stop bit");
    expect(SET_CONTROL, bytes({CONTROL_NO_FLOW}), deadline, "no flow control");
    expect(SET_CONTROL, bytes({CONTROL_DTR_OFF}), deadline, "DTR off");
    expect(SET_CONTROL, bytes({CONTROL_RTS_OFF}), deadline, "RTS off");
    expect(PURGE_DATA, bytes({PURGE_BOTH}), deadline, "purging its buffers");

    // Only DSR and its change are of interest. Not every server answers the mask; the modem-state
    // request that follows is answered with the present state.
    sendSub(SET_MODEMSTATE_MASK, bytes({MODEM_DSR | MODEM_DSR_CHANGED}));
    const int seen = modemStates_;
    sendSub(NOTIFY_MODEMSTATE, QByteArray());
    const qint64 left = deadline.remainingTime();
    waitFor([this, seen] { return modemStates_ > seen; },
            QDeadlineTimer(left < 0 ? kModemStateWaitMs : std::min<qint64>(left, kModemStateWaitMs)));
    if (socket_.state() != QAbstractSocket::ConnectedState)
        fail(QStringLiteral("the server closed the connection"));
}

void Rfc2217Port::expect(std::uint8_t command, const QByteArray& value, const QDeadlineTimer& deadline,
                         const char* what)
{
    auto& answer = answers_[command + kServerOffset];
    answer.reset();
    sendSub(command, value);
    if (!waitFor([&answer] { return answer.has_value(); }, deadline)) {
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            const QString why = QStringLiteral("the server closed the connection");
            portLost(why);
            fail(why);
        }
        fail(QStringLiteral("the server did not answer the request for %1").arg(QLatin1String(what)));
    }
    if (*answer != value)
        fail(QStringLiteral("the server did not agree to %1").arg(QLatin1String(what)));
}

bool Rfc2217Port::waitFor(const std::function<bool()>& done, const QDeadlineTimer& deadline)
{
    while (!done()) {
        if (socket_.state() != QAbstractSocket::ConnectedState)
            return false;
        socket_.flush(); // answers the parser queued to the server's own requests
        if (socket_.bytesAvailable() == 0) {
            if (deadline.hasExpired())
                return false;
            socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
        pump();
    }
    return true;
}

void Rfc2217Port::sendRaw(const QByteArray& data)
{
    if (socket_.state() != QAbstractSocket::ConnectedState || socket_.write(data) != data.size()) {
        const QString why = socket_.errorString();
        portLost(why);
        fail(why);
    }
    while (socket_.bytesToWrite() > 0) {
        if (!socket_.waitForBytesWritten(kAnswerTimeoutMs)) {
            const QString why = socket_.state() == QAbstractSocket::ConnectedState
                                    ? QStringLiteral("the server does not take data")
                                    : socket_.errorString();
            portLost(why);
            fail(why);
        }
    }
}

void Rfc2217Port::sendOption(std::uint8_t verb, std::uint8_t option)
{
    // Called from the parser: queued, flushed by the socket (no waiting inside the parser).
    socket_.write(bytes({IAC, verb, option}));
}

void Rfc2217Port::sendSub(std::uint8_t command, const QByteArray& value)
{
    QByteArray sub = bytes({IAC, SB, COM_PORT_OPTION, command});
    sub += escaped(reinterpret_cast<const std::uint8_t*>(value.constData()), static_cast<std::size_t>(value.size()));
    sub += bytes({IAC, SE});
    sendRaw(sub);
}

void Rfc2217Port::pump()
{
    if (pumping_) // the socket's waits may call back in here
        return;
    pumping_ = true;
    bool gotData = false;
    while (socket_.bytesAvailable() > 0) {
        const QByteArray chunk = socket_.readAll();
        for (char ch : chunk) {
            const auto b = static_cast<std::uint8_t>(ch);
            switch (parse_) {
            case Parse::Data:
                if (b == IAC) {
                    parse_ = Parse::Iac;
                } else {
                    input_.append(ch);
                    gotData = true;
                }
                break;
            case Parse::Iac:
                if (b == IAC) {
                    input_.append(ch);
                    gotData = true;
                    parse_ = Parse::Data;
                } else if (b >= WILL && b <= DONT) {
                    verb_ = b;
                    parse_ = Parse::Verb;
                } else if (b == SB) {
                    sub_.clear();
                    parse_ = Parse::Sub;
                } else {
                    parse_ = Parse::Data; // NOP, GA and the like
                }
                break;
            case Parse::Verb:
                takeOption(verb_, b);
                parse_ = Parse::Data;
                break;
            case Parse::Sub:
                if (b == IAC)
                    parse_ = Parse::SubIac;
                else
                    sub_.append(ch);
                break;
            case Parse::SubIac:
                if (b == IAC) {
                    sub_.append(ch);
                    parse_ = Parse::Sub;
                } else {
                    if (b == SE)
                        takeSub(sub_);
                    sub_.clear();
                    parse_ = Parse::Data;
                }
                break;
            }
        }
    }
    pumping_ = false;
    if (gotData && open_)
        events_.received();
}

void Rfc2217Port::takeOption(std::uint8_t verb, std::uint8_t option)
{
    // Each side of an option changes state once per request; we answer only real changes, so
    // neither end can loop.
    Side& mine = us_[option];
    Side& his = him_[option];
    switch (verb) {
    case DO:
        if (!weOffer(option)) {
            sendOption(WONT, option);
        } else if (mine != Side::Yes) {
            if (mine == Side::No)
                sendOption(WILL, option);
            mine = Side::Yes;
        }
        break;
    case DONT:
        if (mine == Side::Yes)
            sendOption(WONT, option);
        mine = Side::No;
        break;
    case WILL:
        if (!weOffer(option)) {
            sendOption(DONT, option); // ECHO and the rest: not wanted
        } else if (his != Side::Yes) {
            if (his == Side::No)
                sendOption(DO, option);
            his = Side::Yes;
        }
        break;
    case WONT:
        if (his == Side::Yes)
            sendOption(DONT, option);
        his = Side::No;
        break;
    default:
        break;
    }
}

void Rfc2217Port::takeSub(const QByteArray& sub)
{
    if (sub.size() < 2 || static_cast<std::uint8_t>(sub[0]) != COM_PORT_OPTION)
        return;
    const auto command = static_cast<std::uint8_t>(sub[1]);
    const QByteArray value = sub.mid(2);
    if (command == NOTIFY_MODEMSTATE + kServerOffset) {
        if (value.isEmpty())
            return;
        ++modemStates_;
        const bool level = (static_cast<std::uint8_t>(value[0]) & MODEM_DSR) != 0;
        if (level != dsr_) {
            dsr_ = level;
            if (open_)
                events_.dsr(level);
        }
    } else if (command >= kServerOffset) {
        answers_[command] = value;
    }
}

void Rfc2217Port::setRts(bool level)
{
    ensureUsable();
    expect(SET_CONTROL, bytes({level ? CONTROL_RTS_ON : CONTROL_RTS_OFF}), QDeadlineTimer(kAnswerTimeoutMs),
           level ? "RTS on" : "RTS off");
}

void Rfc2217Port::write(const std::uint8_t* data, std::size_t n)
{
    ensureUsable();
    if (n == 0)
        return;
    const auto called = std::chrono::steady_clock::now();
    sendRaw(escaped(data, n));
    // The remote line starts on these characters when the previous ones are out (or now).
    lineFreeAt_ = std::max(lineFreeAt_, called) +
                  std::chrono::nanoseconds(static_cast<std::int64_t>(n) * 10 * 1'000'000'000 / kBaudRate);
    waitLine();
    failIfLost();
}

void Rfc2217Port::waitLine()
{
    // Precisely: a plain sleep's overshoot would add up over the thousands of one-byte writes.
    sleepUntil(lineFreeAt_);
}

void Rfc2217Port::close()
{
    if (!open_)
        socket_.abort();
    QtSerialPortBase::close();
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
