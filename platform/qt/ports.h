#pragma once
// Serial ports over Qt: the factory the transfer dialog and orbisko-cli use, and the event queue
// both bindings share.
//
// A port name `rfc2217://HOST:PORT` reaches a serial device server (ser2net and the like) over
// RFC 2217; any other name is a local device (/dev/ttyUSB0, ttyUSB0, COM3).
#include "serialport.h"

#include <QObject>
#include <QStringList>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace orbisko {

// A port for `name`. The kind of port follows the name given at each open, so one object serves
// a dialog whose user switches between local and network ports.
std::unique_ptr<SerialPort> openablePort(const std::string& name);

// The local serial devices the system knows, by their device path (e.g. /dev/ttyUSB0).
QStringList systemSerialPorts();

// True for names that select the network port.
bool isNetworkPortName(const std::string& name);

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
    bool pending() const { return !queue_.empty(); }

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

} // namespace orbisko
