#pragma once
// A serial port on a device server, rfc2217://HOST:PORT: an RFC 2217 (Telnet COM-PORT-OPTION)
// client over QTcpSocket.
//
// Open connects, agrees Telnet BINARY both ways and COM-PORT-OPTION, sets 9600 baud, 8 data bits,
// no parity, 1 stop bit and no flow control (each checked against the server's answer), DTR and
// RTS off, purges the server's buffers, lets DSR and its change through the modem-state mask and
// asks for the present modem state. Everything must be agreed within kAnswerTimeoutMs.
//
// A write returns when the socket has passed the bytes on and the time the remote line needs to
// send them at 9600 baud (10 bit times a character) has run out, so a pause after a write is an
// idle gap on the remote line, as it is on a local port after a drain.
#include "ports.h"
#include "serialport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orbisko {

class Rfc2217Port : public QtSerialPortBase {
    Q_OBJECT
public:
    static constexpr int kAnswerTimeoutMs = 3000;  // connect, and again for the whole negotiation
    static constexpr int kModemStateWaitMs = 500;  // for the answer to the modem-state request
    static constexpr int kBaudRate = 9600;

    struct Address {
        QString host;
        quint16 port = 0;
    };
    // rfc2217://HOST:PORT with HOST a name, an IPv4 address or [IPv6], PORT 1..65535.
    static std::optional<Address> parseName(const std::string& name);

    explicit Rfc2217Port(QObject* parent = nullptr);
    ~Rfc2217Port() override; // drops the connection without notifying the listener

    void open() override;
    void close() override;
    void setRts(bool level) override; // waits for the server's answer
    void write(const std::uint8_t* data, std::size_t n) override;

private:
    enum class Side : std::uint8_t { No, WantYes, Yes };
    enum class Parse { Data, Iac, Verb, Sub, SubIac };

    void negotiate(const QDeadlineTimer& deadline);
    void expect(std::uint8_t command, const QByteArray& value, const QDeadlineTimer& deadline, const char* what);
    bool waitFor(const std::function<bool()>& done, const QDeadlineTimer& deadline);
    void sendRaw(const QByteArray& bytes);
    void sendOption(std::uint8_t verb, std::uint8_t option);
    void sendSub(std::uint8_t command, const QByteArray& value);
    void pump();
    void takeOption(std::uint8_t verb, std::uint8_t option);
    void takeSub(const QByteArray& sub);
    void waitLine(); // until the remote line has sent what was written
    void releaseDevice(bool orderly) override;

    QTcpSocket socket_;
    bool pumping_ = false;

    // Telnet state
    Parse parse_ = Parse::Data;
    std::uint8_t verb_ = 0;
    QByteArray sub_;
    std::array<Side, 256> us_{};  // options we perform (WILL)
    std::array<Side, 256> him_{}; // options the server performs (DO)
    std::array<std::optional<QByteArray>, 256> answers_{}; // last answer per server command

    int modemStates_ = 0; // NOTIFY-MODEMSTATE messages seen since the connection was made
    std::chrono::steady_clock::time_point lineFreeAt_{};
};

} // namespace orbisko
