#pragma once
// A local serial device through QSerialPort, as the display's link expects it: exclusive, 9600 8N1,
// no flow control, DTR low, RTS driven by hand, DSR watched, writes drained onto the line.
#include "ports.h"
#include "serialport.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <string>

namespace orbisko {

class LocalSerialPort : public QObject, public SerialPort {
    Q_OBJECT
public:
    // QSerialPort has no DSR signal: the modem lines are read this often while the port is open,
    // and after every write.
    static constexpr int kLinePollMs = 5;

    explicit LocalSerialPort(QObject* parent = nullptr);
    ~LocalSerialPort() override; // closes an open port without notifying the listener

    void setListener(SerialPortListener* listener) override { events_.setListener(listener); }
    void setPortName(const std::string& name) override { name_ = name; }
    std::string portName() const override { return name_; }
    // Fails when the device is missing, when another program holds it (its lock file, an
    // exclusive open or a flock) or when it does not take the line settings.
    void open() override;
    void close() override;
    bool connected() const override { return open_; }
    void setRts(bool level) override;
    // Returns when the bytes have left the port (drained), so a pause after it is idle line time.
    void write(const std::uint8_t* data, std::size_t n) override;
    std::size_t read(std::uint8_t* buffer, std::size_t max) override;

private:
    void takeInput();
    void pollLines();
    void portLost(const QString& reason);
    void finishLost();
    void ensureUsable() const;
    [[noreturn]] void fail(const QString& text) const;

    QSerialPort port_;
    QTimer linePoll_;
    LineEvents events_;
    QByteArray input_; // received, not yet read
    std::string name_;
    bool open_ = false;
    bool dsr_ = false;
    QString lostReason_; // set when the device went away while open
};

} // namespace orbisko
