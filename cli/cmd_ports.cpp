// orbisko-cli ports: the serial ports of this system, one a line: the name to give --port, then
// what the system knows of the port (description, maker, USB vendor:product ids, serial number).
#include "commands.h"
#include "arguments.h"

#include "portlist.h"

#include <algorithm>
#include <iostream>

namespace orbisko::cli {
namespace {

const char* const kPortsUsage =
    "usage: orbisko-cli ports\n"
    "Lists the serial ports of this system, one a line: the name to give --port, then what the\n"
    "system knows of it (description, maker, USB vendor:product ids, serial number). A network\n"
    "port (rfc2217://HOST:PORT) is not listed; give its address to --port.\n";

int run()
{
    const std::vector<SerialPortDescription> ports = listSerialPorts();
    if (ports.empty()) {
        std::cerr << "orbisko-cli ports: this system has no serial ports\n";
        return 0;
    }
    qsizetype width = 0;
    for (const SerialPortDescription& p : ports)
        width = std::max(width, p.name.size());
    for (const SerialPortDescription& p : ports) {
        const QString summary = portSummary(p);
        const QString line = summary.isEmpty() ? p.name : p.name.leftJustified(width) + QStringLiteral("  ") + summary;
        std::cout << line.toStdString() << '\n';
    }
    return 0;
}

} // namespace

const Command kPortsCommand{
    "ports",
    "",
    "list the serial ports of this system",
    [] { return std::string(kPortsUsage); },
    [](const std::vector<std::string>& args) -> std::function<int()> {
        expectWords(scanArguments(args, [](ArgScanner&) { return false; }), 0, "");
        return [] { return run(); };
    },
};

} // namespace orbisko::cli
