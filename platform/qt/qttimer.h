#pragma once
// OneShotTimer and Clock over Qt: a QTimer that is not restarted when started while running.
#include "timer.h"

#include <QElapsedTimer>

#include <chrono>
#include <QObject>
#include <QTimer>

namespace orbisko {

class QtOneShotTimer : public QObject, public OneShotTimer {
    Q_OBJECT
public:
    explicit QtOneShotTimer(int intervalMs = 0, QObject* parent = nullptr);
    void setInterval(int ms) override { timer_.setInterval(ms); }
    int interval() const override { return timer_.interval(); }
    void start() override;
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

// Blocks until `deadline` with a precision of a few microseconds: it sleeps until shortly before
// the deadline and waits out the rest. The display's pauses are counted in milliseconds, so a
// plain sleep that oversleeps by a tenth of a millisecond would stretch a transfer noticeably.
void sleepUntil(std::chrono::steady_clock::time_point deadline);

class SystemClock : public Clock {
public:
    SystemClock() { started_.start(); }
    void sleepMs(int ms) override;
    std::int64_t nowMs() const override { return started_.elapsed(); }

private:
    QElapsedTimer started_;
};

} // namespace orbisko
