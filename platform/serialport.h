#pragma once
// The serial line to the display, as core code sees it. A binding delivers its notifications
// on the UI thread, in the order the events happened on the line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orbisko {

// Why a port failed, as far as the binding could tell. Each kind has its own message for the user
// (portOpenFailedMessage in core/portmessages.h).
enum class PortErrorKind {
    Other,            // no known cause; the detail says what the binding saw
    BadName,          // the name is neither a device nor rfc2217://HOST:PORT
    NoSuchDevice,     // no device by that name
    PermissionDenied, // the device exists, this user may not open it
    Busy,             // another program (or another connection) holds the port
    Refused,          // the network peer refused the connection
    HostNotFound,     // the host name does not resolve
    Unreachable,      // no route to the peer, or the connection was not made in time
    NoAnswer,         // the peer never answered the line set-up
    BadAnswer,        // the peer answered the line set-up wrongly, or broke its protocol
    PeerClosed,       // the peer closed the connection during the line set-up
};

// A failure of the port. what() is "Port NAME: detail" (English, for logs and the default error
// report); kind() and detail() let one place turn it into the user's language.
class SerialError : public std::runtime_error {
public:
    explicit SerialError(const std::string& what) : std::runtime_error(what) {}
    SerialError(PortErrorKind kind, const std::string& portName, const std::string& detail)
        : std::runtime_error("Port " + portName + ": " + detail), kind_(kind), detail_(detail)
    {
    }
    PortErrorKind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    PortErrorKind kind_ = PortErrorKind::Other;
    std::string detail_;
};

class SerialPortListener {
public:
    virtual ~SerialPortListener() = default;
    virtual void afterOpen() = 0;
    virtual void afterClose() = 0;
    virtual void dsrChanged(bool level) = 0;
    virtual void rxChar(std::size_t count) = 0;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual void setListener(SerialPortListener* listener) = 0;
    virtual void setPortName(const std::string& name) = 0; // takes effect at the next open
    virtual std::string portName() const = 0;
    // Exclusive open at 9600 8N1, no flow control, DTR and RTS low. On success calls afterOpen(),
    // then dsrChanged(present level), both before returning. Throws SerialError on failure, with
    // the kind of failure when the binding can tell it.
    virtual void open() = 0;
    // Calls dsrChanged(false), closes (unread input is discarded), then afterClose().
    virtual void close() = 0;
    virtual bool connected() const = 0;
    virtual void setRts(bool level) = 0;                                 // throws SerialError
    virtual void write(const std::uint8_t* data, std::size_t n) = 0;     // returns when sent; throws
    virtual std::size_t read(std::uint8_t* buffer, std::size_t max) = 0; // returns at once
    // Why the port went away by itself (an adapter pulled out, a server that broke off), once it
    // has; empty otherwise.
    virtual std::string lostReason() const { return {}; }
};

} // namespace orbisko
