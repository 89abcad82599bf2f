#pragma once
// A serial port on a device server, rfc2217://HOST:PORT, over QTcpSocket. The Telnet and RFC 2217
// bytes are Rfc2217Codec's (core/rfc2217codec.h); this class keeps the socket, the waits for the
// server's answers, the pacing of writes and the life cycle of the connection.
//
// Open connects, agrees Telnet BINARY both ways and COM-PORT-OPTION, sets 9600 baud, 8 data bits,
// no parity, 1 stop bit and no flow control (each checked against the server's answer), DTR and
// RTS off, purges the server's buffers, lets DSR and its change through the modem-state mask and
// asks for the present modem state. Everything must be agreed within kAnswerTimeoutMs. A failed
// open says why (SerialError kind): refused, host not found, unreachable, no answer, a wrong
// answer, or the server closing the connection.
//
// A write returns when the socket has passed the bytes on and the time the remote line needs to
// send them at 9600 baud (10 bit times a character) has run out, so a pause after a write is an
// idle gap on the remote line, as it is on a local port after a drain.
//
// The server cannot make this port hold more than a bounded amount: the socket buffers at most
// kSocketBufferBytes, serial data waiting unread at most kInputLimit (the rest is dropped and
// counted), and a server that breaks the Telnet stream (an over-long or endless sub-negotiation)
// or stops taking our answers loses the connection with that reason.
#include "linepacer.h"
#include "ports.h"
#include "rfc2217codec.h"
#include "serialport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace orbisko {

// The time a write is paced by. The port's own is the steady clock with a precise sleep; tests
// put a fake one here.
class LineClock {
public:
    virtual ~LineClock() = default;
    virtual std::chrono::nanoseconds now() const;
    virtual void sleepUntil(std::chrono::nanoseconds time);
};

class Rfc2217Port : public QtSerialPortBase {
    Q_OBJECT
public:
    static constexpr int kAnswerTimeoutMs = 3000; // connect, and again for the whole negotiation
    static constexpr int kModemStateWaitMs = 500; // for the answer to the modem-state request
    static constexpr int kBaudRate = 9600;
    static constexpr qint64 kSocketBufferBytes = 64 * 1024;
    static constexpr qint64 kMaxUnsentBytes = 256 * 1024; // our answers the server does not take

    explicit Rfc2217Port(std::unique_ptr<LineClock> clock = nullptr, QObject* parent = nullptr);
    ~Rfc2217Port() override; // drops the connection without notifying the listener

    void open() override;
    void close() override;
    void setRts(bool level) override; // waits for the server's answer
    void write(const std::uint8_t* data, std::size_t n) override;

private:
    void connectToServer();
    void negotiate(const QDeadlineTimer& deadline);
    [[noreturn]] void failNegotiation(const char* what);
    void expect(std::uint8_t command, const Rfc2217Codec::Bytes& value, const QDeadlineTimer& deadline,
                const char* what);
    bool waitFor(const std::function<bool()>& done, const QDeadlineTimer& deadline);
    void sendRaw(const Rfc2217Codec::Bytes& bytes);
    void pump();
    void modemState(std::uint8_t state);
    void releaseDevice(bool orderly) override;
    void deviceLost() override;

    QTcpSocket socket_;
    Rfc2217Codec codec_;
    LinePacer pacer_{kBaudRate};
    std::unique_ptr<LineClock> clock_;
    bool pumping_ = false;
};

} // namespace orbisko
