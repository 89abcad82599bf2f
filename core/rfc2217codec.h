#pragma once
// The client side of Telnet (RFC 854, 855, 856, 858) with its COM-PORT-OPTION (RFC 2217), as
// the network port speaks it to a serial device server (ser2net and the like). No sockets here:
// bytes from the server go in through feed() and come out as serial data, modem states, answers
// to the client's requests and the replies owed to the server; serial data for the server goes
// out through escape(), requests through request().
//
// What the client agrees to: BINARY and SUPPRESS-GO-AHEAD both ways, COM-PORT-OPTION from either
// side (some servers answer the client's WILL, some offer their own). Every other option the
// server offers or asks for is refused (DONT / WONT). An option changes state once per request
// and only real changes are answered, so neither end can loop.
//
// Everything is bounded: a sub-negotiation longer than kMaxSubnegotiation bytes, or replies piling
// up beyond kMaxPendingReplies (a server flipping options without end), break the stream: feed()
// returns false and takes nothing more until reset().
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbisko {

namespace telnet {
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t BINARY = 0, SGA = 3, COM_PORT_OPTION = 44;
} // namespace telnet

namespace rfc2217 {
// Client commands; the server answers command c with c + kServerOffset.
constexpr std::uint8_t SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4, SET_CONTROL = 5,
                       NOTIFY_MODEMSTATE = 7, SET_MODEMSTATE_MASK = 11, PURGE_DATA = 12;
constexpr std::uint8_t kServerOffset = 100;
constexpr std::uint8_t PARITY_NONE = 1, STOPSIZE_ONE = 1;
constexpr std::uint8_t CONTROL_NO_FLOW = 1, CONTROL_DTR_OFF = 9, CONTROL_RTS_ON = 11, CONTROL_RTS_OFF = 12;
constexpr std::uint8_t PURGE_BOTH = 3;
constexpr std::uint8_t MODEM_DSR = 0x20, MODEM_DSR_CHANGED = 0x02; // bits of a modem state
} // namespace rfc2217

class Rfc2217Codec {
public:
    using Bytes = std::vector<std::uint8_t>;

    static constexpr std::size_t kMaxSubnegotiation = 256; // bytes between IAC SB and IAC SE
    static constexpr std::size_t kMaxPendingReplies = 4096;

    // Serial data from the server, unescaped, piece by piece in the order it came.
    std::function<void(const std::uint8_t* data, std::size_t n)> onData;
    // The value of each NOTIFY-MODEMSTATE from the server, in order (DSR is MODEM_DSR).
    std::function<void(std::uint8_t state)> onModemState;

    Rfc2217Codec() { reset(); }

    // Forgets everything of an earlier connection (the callbacks stay).
    void reset();

    // The client's opening: IAC WILL COM-PORT-OPTION, IAC WILL BINARY, IAC DO BINARY. From here
    // the client waits for the server's answers.
    Bytes start();
    // Every option start() asked for has been answered, yes or no.
    bool settled() const;
    // The server takes COM-PORT-OPTION requests (it said DO to our WILL, or offered WILL itself).
    bool comPortAgreed() const;
    // Binary transmission both ways.
    bool binaryAgreed() const;

    // Takes the next bytes from the server, in any pieces: a sequence cut anywhere (even between
    // IAC and its second byte) goes on with the next call. Calls onData and onModemState as it
    // goes. Returns false once the stream is broken (error() says how); from then on nothing is
    // taken.
    bool feed(const std::uint8_t* bytes, std::size_t n);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // The replies owed to the server's own option requests, in order; each is handed out once.
    Bytes takeReplies();

    // The server's last answer to client command `command` (SET_BAUDRATE, ...), unescaped; none
    // before it came or after forgetAnswer().
    const std::optional<Bytes>& answer(std::uint8_t command) const { return answers_[command]; }
    void forgetAnswer(std::uint8_t command) { answers_[command].reset(); }
    // NOTIFY-MODEMSTATE messages seen since reset().
    std::size_t modemStates() const { return modemStates_; }

    // Serial data as it goes to the server: every 0xFF doubled.
    static Bytes escape(const std::uint8_t* data, std::size_t n);
    // IAC SB COM-PORT-OPTION command value IAC SE, with 0xFF in the value doubled.
    static Bytes request(std::uint8_t command, const Bytes& value);

private:
    enum class Side : std::uint8_t { No, WantYes, Yes };
    enum class Parse : std::uint8_t { Data, Iac, Verb, Sub, SubIac };

    void command(std::uint8_t b); // the byte after an IAC
    void option(std::uint8_t verb, std::uint8_t option);
    void subnegotiation();
    void reply(std::uint8_t verb, std::uint8_t option);
    void fail(const std::string& why);

    Parse parse_ = Parse::Data;
    std::uint8_t verb_ = 0;
    Bytes sub_;
    Bytes replies_;
    std::array<Side, 256> us_{};  // options we perform
    std::array<Side, 256> him_{}; // options the server performs
    std::array<std::optional<Bytes>, 256> answers_{};
    std::size_t modemStates_ = 0;
    std::string error_;
};

} // namespace orbisko
