#pragma once
// One-shot timer and clock seen by core code. Starting a timer that already runs does not
// restart its interval.
#include <cstdint>
#include <functional>

namespace orbisko {

class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void start() = 0; // no effect while running
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    std::function<void()> onTimeout; // called once per expiry, on the UI thread
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleepMs(int ms) = 0;       // blocks the caller
    virtual std::int64_t nowMs() const = 0; // monotonic
};

} // namespace orbisko
