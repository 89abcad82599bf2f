#pragma once
// Serial ports over Qt: the factory the transfer dialog and orbisko-cli use, and the event queue
// and the open, close and loss handling both bindings share.
//
// A port name `rfc2217://HOST:PORT` reaches a serial device server (ser2net and the like) over
// RFC 2217; any other name is a local device (/dev/ttyUSB0, ttyUSB0, COM3).
#include "serialport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace orbisko {

// A closed port for `name`: the network port for rfc2217:// names, the local port for any other.
// Throws SerialError of kind BadName for a name that is neither (empty, malformed rfc2217, another
// URL scheme).
std::unique_ptr<SerialPort> openablePort(const std::string& name);

// The local serial devices the system knows, by the name a port takes (e.g. /dev/ttyUSB0). The
// same list with what the system knows of each: listSerialPorts() in portlist.h.
QStringList systemSerialPorts();

// What happens on the line (DSR edges, received characters, loss of the port) is queued here and
// handed to the listener one event per turn of the event loop, in the order it happened. While the
// UI thread is blocked (a write, a pause) nothing reaches the listener; what came in meanwhile
// follows afterwards, in order.
//
// Received characters: one notification stands for everything unread. When the listener reads
// some but not all of it, another notification follows, so a burst larger than the listener's
// read size is taken piece by piece. A listener that reads nothing in its turn is not asked again
// until more characters arrive: one that ignores input this way leaves it unread, and one that is
// busy and keeps the notification for later (the transfer engine during a pause) reads on by
// itself, chunk after chunk, until a read comes back short.
class LineEvents : public QObject {
public:
    explicit LineEvents(QObject* parent = nullptr) : QObject(parent) {}

    void setListener(SerialPortListener* listener) { listener_ = listener; }
    SerialPortListener* listener() const { return listener_; }

    std::function<std::size_t()> unread; // characters received and not yet read
    std::function<void()> onLost;        // runs when a lost() event comes up

    void clear() { queue_.clear(); } // drops everything pending (open, close)
    void dsr(bool level) { push({Kind::Dsr, level}); }
    void received();
    void lost() { push({Kind::Lost, false}); }

private:
    enum class Kind { Dsr, Rx, Lost };
    struct Event {
        Kind kind;
        bool level;
    };
    void push(Event e);
    void deliverOne();

    std::deque<Event> queue_;
    bool posted_ = false;
    SerialPortListener* listener_ = nullptr;
};

// What the local and the network port have in common: the name, the characters received and not
// yet read, the last DSR level, and the way a port opens, closes and goes away by itself.
//
// A port that goes away (an adapter pulled out, a server that drops the connection) keeps the
// reason: every later setRts or write fails with it, and so does a read once the listener has
// been told, in its turn, with dsrChanged(false) and afterClose() as at a close.
//
// Input is bounded: what arrives while kInputLimit bytes wait unread (a display chattering during a
// write, when nobody reads) is dropped and counted, as a UART drops what overruns its buffer.
class QtSerialPortBase : public QObject, public SerialPort {
public:
    static constexpr qsizetype kInputLimit = 64 * 1024;

    void setListener(SerialPortListener* listener) override { events_.setListener(listener); }
    void setPortName(const std::string& name) override { name_ = name; }
    std::string portName() const override { return name_; }
    void close() override;
    bool connected() const override { return open_; }
    std::size_t read(std::uint8_t* buffer, std::size_t max) override;
    std::string lostReason() const override { return lostReason_.toStdString(); }
    // Received bytes dropped because kInputLimit bytes were waiting unread, since the last open.
    std::uint64_t droppedInput() const { return dropped_; }

protected:
    // `goneReason` is the reason kept when a loss comes without a text of its own.
    QtSerialPortBase(QString goneReason, QObject* parent);

    // Stops watching the line, first thing at a close or a loss. Nothing by default.
    virtual void stopWatching() {}
    // Lets go of the device, between the listener's dsrChanged(false) and afterClose(): after a
    // close in good order when `orderly`, at once when the port was lost.
    virtual void releaseDevice(bool orderly) = 0;
    // Runs when a loss has been noted, before the listener is told. Nothing by default.
    virtual void deviceLost() {}

    // The port is set up: marks it open and tells the listener afterOpen(), then dsrChanged(dsr_).
    void becomeOpen();
    // Notes that the port went away (once, and only while open) and queues the loss for the
    // listener.
    void portLost(const QString& reason);
    // Keeps received bytes for read() (up to kInputLimit waiting) and tells the listener.
    void received(const char* data, qsizetype n);
    // Throws SerialError "Port NAME: text" of the given kind.
    [[noreturn]] void fail(const QString& text, PortErrorKind kind = PortErrorKind::Other) const;
    // Fails with the loss's reason when the port went away.
    void failIfLost() const;
    // Fails unless the port is open and still there.
    void ensureUsable() const;

    LineEvents events_;
    std::string name_;
    bool open_ = false;
    bool dsr_ = false;
    QByteArray input_; // received, not yet read
    std::uint64_t dropped_ = 0;
    QString lostReason_; // set when the port went away while open

private:
    void shutDown(bool orderly);
    void finishLost();

    const QString goneReason_;
};

} // namespace orbisko
