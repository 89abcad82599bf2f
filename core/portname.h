#pragma once
// Port names as the user types them: a local device (/dev/ttyUSB0, ttyUSB0, COM3) or a serial
// device server reached over RFC 2217, rfc2217://HOST:PORT (HOST a name, an IPv4 address or an
// [IPv6] address; PORT 1..65535; one trailing slash allowed; the scheme in any case).
#include <cstdint>
#include <string>

namespace orbisko {

struct PortAddress {
    bool network = false;
    std::string host; // network: without the brackets of an IPv6 address
    std::uint16_t tcpPort = 0;
};

// True for names meant as network ports: they begin with "rfc2217:" in any case, well formed or
// not.
bool isNetworkPortName(const std::string& name);

// Where `name` points. Throws SerialError of kind BadName, saying what is wrong, for an empty
// name, a name with control characters, a malformed rfc2217 name and any other URL scheme.
PortAddress parsePortName(const std::string& name);

} // namespace orbisko
