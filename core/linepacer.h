#pragma once
// When a serial line has sent what it was given: characters handed over while the line is still
// busy start when it is free, others at once, and each takes 10 bit times (start, 8 data bits,
// stop). Times are counted from any fixed origin.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace orbisko {

class LinePacer {
public:
    explicit LinePacer(int baudRate, int bitsPerCharacter = 10) : baud_(baudRate), bits_(bitsPerCharacter) {}

    // `n` characters handed to the line at `now`; returns the time the line has sent them.
    std::chrono::nanoseconds handOver(std::size_t n, std::chrono::nanoseconds now)
    {
        const auto lineTime = std::chrono::nanoseconds(static_cast<std::int64_t>(n) * bits_ * 1'000'000'000 / baud_);
        freeAt_ = std::max(freeAt_, now) + lineTime;
        return freeAt_;
    }
    // The line is idle from here on (a new connection).
    void reset() { freeAt_ = std::chrono::nanoseconds::min(); }

private:
    int baud_;
    int bits_;
    std::chrono::nanoseconds freeAt_ = std::chrono::nanoseconds::min();
};

} // namespace orbisko
