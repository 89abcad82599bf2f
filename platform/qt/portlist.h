#pragma once
// The serial ports of this system and what the system knows of each, for the transfer dialog's
// port box and `orbisko-cli ports`.
//
//     for (const orbisko::SerialPortDescription& p : orbisko::listSerialPorts()) {
//         box->addItem(p.name);                               // what a port and --port take
//         box->setItemData(box->count() - 1, orbisko::portSummary(p), Qt::ToolTipRole);
//     }
//
// Only local devices are listed (network ports are typed as rfc2217://HOST:PORT). The list is
// read afresh at every call (an adapter may have been plugged in since); it may be empty.
#include <QString>

#include <optional>
#include <vector>

namespace orbisko {

struct SerialPortDescription {
    QString name;                    // the port's name as a port takes it: /dev/ttyUSB0, COM3
    QString description;             // e.g. "FT232R USB UART"; empty when the system has none
    QString manufacturer;            // e.g. "FTDI"; empty when the system has none
    QString serialNumber;            // empty when the system has none
    std::optional<quint16> vendorId; // USB ids of an adapter
    std::optional<quint16> productId;
};

// The ports, sorted by name.
std::vector<SerialPortDescription> listSerialPorts();

// What the system knows of a port in one line, without its name: the description, the maker in
// parentheses and the USB ids ("FT232R USB UART (FTDI), USB 0403:6001, SN A50285BI"); empty when it knows
// nothing.
QString portSummary(const SerialPortDescription& port);

} // namespace orbisko
