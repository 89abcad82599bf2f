#pragma once
// A local serial device through QSerialPort, as the display's link expects it: exclusive, 9600 8N1,
// no flow control, DTR low, RTS driven by hand, DSR watched, writes drained onto the line.
#include "ports.h"
#include "serialport.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <cstddef>
#include <cstdint>

namespace orbisko {

class LocalSerialPort : public QtSerialPortBase {
    Q_OBJECT
public:
    // QSerialPort has no DSR signal: the modem lines are read this often while the port is open,
    // and after every write.
    static constexpr int kLinePollMs = 5;

    explicit LocalSerialPort(QObject* parent = nullptr);
    ~LocalSerialPort() override; // closes an open port without notifying the listener

    // Fails when the device is missing, when another program holds it (its lock file, an
    // exclusive open or a flock) or when it does not take the line settings.
    void open() override;
    void setRts(bool level) override;
    // Returns when the bytes have left the port (drained), so a pause after it is idle line time.
    void write(const std::uint8_t* data, std::size_t n) override;

private:
    void stopWatching() override;
    void releaseDevice(bool orderly) override;
    void deviceLost() override;
    void takeInput();
    void pollLines();

    QSerialPort port_;
    QTimer linePoll_;
};

} // namespace orbisko
