// Port names as typed by the user, and the message a failed switching-on shows for each cause.
#include "portmessages.h"
#include "portname.h"
#include "protocol.h"
#include "serialport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace orbisko;

namespace {

struct NameCase {
    const char* label;
    std::string name;
    bool network;
    std::string host; // network names
    int tcpPort;
    std::string problem; // part of the reason a malformed name is refused; empty: accepted
};

class PortNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNames, ParseOrRefuseWithAReason)
{
    const NameCase& c = GetParam();
    if (!c.problem.empty()) {
        try {
            parsePortName(c.name);
            FAIL() << "accepted";
        } catch (const SerialError& e) {
            EXPECT_EQ(e.kind(), PortErrorKind::BadName);
            EXPECT_NE(e.detail().find(c.problem), std::string::npos) << e.detail();
        }
        return;
    }
    const PortAddress a = parsePortName(c.name);
    EXPECT_EQ(a.network, c.network);
    EXPECT_EQ(isNetworkPortName(c.name), c.network);
    if (c.network) {
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.tcpPort, c.tcpPort);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , PortNames,
    ::testing::Values(
        NameCase{"ipv4", "rfc2217://192.168.1.20:2001", true, "192.168.1.20", 2001, ""},
        NameCase{"host_name_upper_case_scheme", "RFC2217://display.local:7000", true, "display.local", 7000, ""},
        NameCase{"ipv6", "rfc2217://[::1]:65535", true, "::1", 65535, ""},
        NameCase{"trailing_slash", "rfc2217://h:1/", true, "h", 1, ""},
        NameCase{"device_path", "/dev/ttyUSB0", false, "", 0, ""}, NameCase{"windows_port", "COM3", false, "", 0, ""},
        NameCase{"device_name", "ttyUSB0", false, "", 0, ""},
        NameCase{"nothing_after_scheme", "rfc2217://", true, "", 0, "no host"},
        NameCase{"only_slashes", "rfc2217:///", true, "", 0, "no host"},
        NameCase{"scheme_without_slashes", "rfc2217:host:7000", true, "", 0, "expected rfc2217://HOST:PORT"},
        NameCase{"no_port", "rfc2217://host", true, "", 0, "no TCP port"},
        NameCase{"empty_port", "rfc2217://host:", true, "", 0, "1..65535"},
        NameCase{"no_host", "rfc2217://:7000", true, "", 0, "no host"},
        NameCase{"port_0", "rfc2217://host:0", true, "", 0, "1..65535"},
        NameCase{"port_too_big", "rfc2217://host:65536", true, "", 0, "1..65535"},
        NameCase{"port_very_long", "rfc2217://host:99999999999999999999", true, "", 0, "1..65535"},
        NameCase{"port_not_a_number", "rfc2217://host:7o00", true, "", 0, "1..65535"},
        NameCase{"path_after_port", "rfc2217://host:7000/x", true, "", 0, "1..65535"},
        NameCase{"bare_ipv6", "rfc2217://::1:7000", true, "", 0, "[ADDRESS]:PORT"},
        NameCase{"unclosed_ipv6", "rfc2217://[::1:7000", true, "", 0, "[ADDRESS]:PORT"},
        NameCase{"empty_ipv6", "rfc2217://[]:7000", true, "", 0, "no host"},
        NameCase{"user_in_host", "rfc2217://me@host:7000", true, "", 0, "host name"},
        NameCase{"other_scheme", "tcp://host:7000", false, "", 0, "unknown kind of port"},
        NameCase{"empty", "", false, "", 0, "no port name"}, NameCase{"blank", "  ", false, "", 0, "no port name"},
        NameCase{"control_character", "/dev/tty\nUSB0", false, "", 0, "control characters"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Messages ------------------------------------------------------------------------------

TEST(PortMessages, EachCauseHasItsOwnSlovakTextNamingThePort)
{
    const std::string port = "rfc2217://dielna:7000";
    const PortErrorKind kinds[] = {
        PortErrorKind::BadName,     PortErrorKind::NoSuchDevice, PortErrorKind::PermissionDenied,
        PortErrorKind::Busy,        PortErrorKind::Refused,      PortErrorKind::HostNotFound,
        PortErrorKind::Unreachable, PortErrorKind::NoAnswer,     PortErrorKind::BadAnswer,
        PortErrorKind::PeerClosed,  PortErrorKind::Other,
    };
    std::set<std::string> texts;
    for (PortErrorKind kind : kinds) {
        const std::string text = portOpenFailedMessage(port, SerialError(kind, port, "detail 42"));
        SCOPED_TRACE(text);
        EXPECT_EQ(text.rfind("Chyba: ", 0), 0u);
        EXPECT_NE(text.find(port), std::string::npos);
        EXPECT_EQ(text.find("dialout") != std::string::npos, kind == PortErrorKind::PermissionDenied);
        EXPECT_EQ(text.find("obsadený") != std::string::npos, kind == PortErrorKind::Busy);
        // Only the unknown cause shows the port layer's own (English) text.
        EXPECT_EQ(text.find("detail 42") != std::string::npos, kind == PortErrorKind::Other);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(kinds));
}

TEST(PortMessages, BusyKeepsTheDialogsTextAndUnknownErrorsSayWhatHappened)
{
    EXPECT_EQ(portOpenFailedMessage("COM1", SerialError(PortErrorKind::Busy, "COM1", "in use")),
              "Chyba: Port COM1 je obsadený iným programom alebo zariadením! Skúste prepnúť na iný port!");
    EXPECT_EQ(portOpenFailedMessage("/dev/ttyUSB0", SerialError(PortErrorKind::NoSuchDevice, "/dev/ttyUSB0", "x")),
              "Chyba: Port /dev/ttyUSB0 neexistuje! Skontrolujte, či je zariadenie pripojené, alebo vyberte iný port.");
    EXPECT_EQ(portOpenFailedMessage("COM1", std::runtime_error("no memory")),
              "Chyba: Port COM1 sa nepodarilo zapnúť (no memory)!");
    EXPECT_EQ(portOpenFailedMessage("COM1", SerialError("Port COM1: RTS failed")),
              "Chyba: Port COM1 sa nepodarilo zapnúť (Port COM1: RTS failed)!");
}

} // namespace
