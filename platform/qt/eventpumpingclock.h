#pragma once
// The clock of the transfer dialog's pauses.
#include "timer.h"

#include <cstdint>

namespace orbisko {

// Pauses of a transmission as the dialog takes them: the events of the application go on (the
// window repaints, the desktop sees it answering), user input that comes meanwhile is dropped.
// Port notifications and timer ticks that come in meanwhile reach the engine, which keeps them
// for after the running handler.
class EventPumpingClock : public Clock {
public:
    void sleepMs(int ms) override;
    std::int64_t nowMs() const override;
};

} // namespace orbisko
