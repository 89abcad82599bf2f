#pragma once
// Virtual time for tests: a Clock whose sleeps only record and move the time on, and one-shot
// timers that expire when the test moves the time on (advance) or fires them itself.
#include "journal.h"
#include "timer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace fakes {

class FakeTimer;

class FakeClock : public orbisko::Clock {
public:
    void sleepMs(int ms) override
    {
        sleeps.push_back(ms);
        if (journal)
            journal->push_back(sleepEvent(ms));
        now_ += ms;
        if (onSleep)
            onSleep(ms);
        if (timersFireDuringSleep)
            fireDue();
    }
    std::int64_t nowMs() const override { return now_; }

    // Moves the time on by `ms`, firing every timer that expires meanwhile at its own time.
    void advance(std::int64_t ms);
    // Fires the timers whose time has come.
    void fireDue();

    std::vector<int> sleeps;            // every pause, in order
    Journal* journal = nullptr;         // also gets every pause
    std::function<void(int)> onSleep;   // runs after each pause: the world moving meanwhile
    bool timersFireDuringSleep = false; // like a clock that keeps the event loop going

private:
    friend class FakeTimer;
    FakeTimer* nextDue(std::int64_t until) const;
    std::int64_t now_ = 0;
    std::vector<FakeTimer*> timers_;
};

class FakeTimer : public orbisko::OneShotTimer {
public:
    explicit FakeTimer(FakeClock& clock) : clock_(clock) { clock_.timers_.push_back(this); }
    ~FakeTimer() override
    {
        auto& t = clock_.timers_;
        t.erase(std::remove(t.begin(), t.end(), this), t.end());
    }
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    void start() override
    {
        if (active_)
            return;
        active_ = true;
        deadline_ = clock_.nowMs() + interval_;
        ++starts;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    std::int64_t deadline() const { return deadline_; }

    // Expires now, if running.
    void fire()
    {
        if (!active_)
            return;
        active_ = false;
        ++fired;
        if (onTimeout)
            onTimeout();
    }

    int starts = 0; // starts that really started the timer
    int fired = 0;

private:
    FakeClock& clock_;
    int interval_ = 0;
    bool active_ = false;
    std::int64_t deadline_ = 0;
};

inline FakeTimer* FakeClock::nextDue(std::int64_t until) const
{
    FakeTimer* best = nullptr;
    for (FakeTimer* t : timers_)
        if (t->isActive() && t->deadline() <= until && (!best || t->deadline() < best->deadline()))
            best = t;
    return best;
}

inline void FakeClock::advance(std::int64_t ms)
{
    const std::int64_t until = now_ + ms;
    while (FakeTimer* t = nextDue(until)) {
        now_ = std::max(now_, t->deadline());
        t->fire();
    }
    now_ = std::max(now_, until);
}

inline void FakeClock::fireDue()
{
    while (FakeTimer* t = nextDue(now_))
        t->fire();
}

} // namespace fakes
