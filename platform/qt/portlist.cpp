#include "portlist.h"

#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>

namespace orbisko {

std::vector<SerialPortDescription> listSerialPorts()
{
    std::vector<SerialPortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortDescription p;
#ifdef Q_OS_WIN
        p.name = info.portName(); // COM3, as the user types it
#else
        p.name = info.systemLocation();
#endif
        p.description = info.description().trimmed();
        p.manufacturer = info.manufacturer().trimmed();
        p.serialNumber = info.serialNumber().trimmed();
        if (info.hasVendorIdentifier())
            p.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            p.productId = info.productIdentifier();
        ports.push_back(std::move(p));
    }
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortDescription& a, const SerialPortDescription& b) { return a.name < b.name; });
    return ports;
}

QString portSummary(const SerialPortDescription& port)
{
    const auto hex = [](quint16 id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')); };
    QStringList parts;
    QString what = port.description;
    if (!port.manufacturer.isEmpty() && !what.contains(port.manufacturer, Qt::CaseInsensitive))
        what = what.isEmpty() ? port.manufacturer : what + QStringLiteral(" (") + port.manufacturer + ')';
    if (!what.isEmpty())
        parts << what;
    if (port.vendorId || port.productId)
        parts << QStringLiteral("USB ") + (port.vendorId ? hex(*port.vendorId) : QStringLiteral("????")) + ':' +
                     (port.productId ? hex(*port.productId) : QStringLiteral("????"));
    if (!port.serialNumber.isEmpty())
        parts << QStringLiteral("SN ") + port.serialNumber;
    return parts.join(QStringLiteral(", "));
}

} // namespace orbisko
