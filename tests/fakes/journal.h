#pragma once
// One record of what happened on the line, in order: every write call with its bytes, every
// pause of the clock, every change of RTS. Shared by the fake clock and the fake port so that
// tests can check writes and pauses against each other.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace fakes {

struct LineEvent {
    enum Kind { Write, Sleep, Rts } kind;
    std::vector<std::uint8_t> bytes; // Write: the bytes of the call
    int value = 0;                   // Sleep: milliseconds; Rts: level
    bool operator==(const LineEvent&) const = default;
};

using Journal = std::vector<LineEvent>;

inline LineEvent writeEvent(std::vector<std::uint8_t> bytes) { return {LineEvent::Write, std::move(bytes), 0}; }
inline LineEvent sleepEvent(int ms) { return {LineEvent::Sleep, {}, ms}; }
inline LineEvent rtsEvent(bool level) { return {LineEvent::Rts, {}, level ? 1 : 0}; }

// "W[78 00 00]", "S1", "RTS1": for readable failure messages.
inline std::string describe(const LineEvent& e)
{
    std::ostringstream out;
    switch (e.kind) {
    case LineEvent::Write:
        out << "W[";
        for (std::size_t i = 0; i < e.bytes.size(); ++i) {
            static const char* hex = "0123456789ABCDEF";
            out << (i ? " " : "") << hex[e.bytes[i] >> 4] << hex[e.bytes[i] & 15];
        }
        out << "]";
        break;
    case LineEvent::Sleep:
        out << "S" << e.value;
        break;
    case LineEvent::Rts:
        out << "RTS" << e.value;
        break;
    }
    return out.str();
}

inline std::ostream& operator<<(std::ostream& out, const LineEvent& e) { return out << describe(e); }

} // namespace fakes
