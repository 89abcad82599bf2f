#include "portname.h"

#include "serialport.h"

#include <algorithm>
#include <cctype>

namespace orbisko {

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return p == std::tolower(static_cast<unsigned char>(t));
           });
}

[[noreturn]] void badName(const std::string& name, const std::string& why)
{
    throw SerialError(PortErrorKind::BadName, name, why);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool isNetworkPortName(const std::string& name) { return startsWithNoCase(name, "rfc2217:"); }

PortAddress parsePortName(const std::string& name)
{
    if (std::all_of(name.begin(), name.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
        badName(name, "no port name given");
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        badName(name, "control characters in the port name");

    const std::string expected = "expected rfc2217://HOST:PORT";
    if (!isNetworkPortName(name)) {
        if (name.find("://") != std::string::npos)
            badName(name, "unknown kind of port; " + expected + " or a serial device");
        return PortAddress{};
    }
    static const std::string scheme = "rfc2217://";
    if (!startsWithNoCase(name, scheme))
        badName(name, expected);
    std::string rest = name.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.empty())
        badName(name, "no host given; " + expected);

    std::string host, port;
    if (rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            badName(name, "an IPv6 address goes as [ADDRESS]:PORT");
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.find(':');
        if (colon == std::string::npos)
            badName(name, "no TCP port given; " + expected);
        if (rest.find(':', colon + 1) != std::string::npos)
            badName(name, "an IPv6 address goes as [ADDRESS]:PORT");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty())
        badName(name, "no host given; " + expected);
    if (std::any_of(host.begin(), host.end(), [](char c) {
            return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@' || c == '?' || c == '#' ||
                   c == '[' || c == ']';
        }))
        badName(name, "the host name has characters no host name has");
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit))
        badName(name, "the TCP port is a number 1..65535");
    const int number = std::stoi(port);
    if (number < 1 || number > 65535)
        badName(name, "the TCP port is a number 1..65535");
    return PortAddress{true, host, static_cast<std::uint16_t>(number)};
}

} // namespace orbisko
