#pragma once
// The serial line to the display, as core code sees it. A binding delivers its notifications
// on the UI thread, in the order the events happened on the line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orbisko {

class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // then dsrChanged(present level), both before returning. Throws SerialError on failure.
    virtual void open() = 0;
    // Calls dsrChanged(false), closes (unread input is discarded), then afterClose().
    virtual void close() = 0;
    virtual bool connected() const = 0;
    virtual void setRts(bool level) = 0;                             // throws SerialError
    virtual void write(const std::uint8_t* data, std::size_t n) = 0; // returns when sent; throws
    virtual std::size_t read(std::uint8_t* buffer, std::size_t max) = 0; // returns at once
};

} // namespace orbisko
