#include "qttimer.h"

#include <thread>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h> // timeBeginPeriod, from winmm
#endif

namespace orbisko {

QtOneShotTimer::QtOneShotTimer(int intervalMs, QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the display would get only 4.75 s of its 5 s.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (onTimeout)
            onTimeout();
    });
}

void QtOneShotTimer::start()
{
    if (!timer_.isActive())
        timer_.start();
}

#ifdef Q_OS_WIN

namespace {

// Windows wakes sleeping threads on its timer tick, about 15.6 ms unless a process asks for a
// finer one; every pause of a transfer would then last a whole tick. The finer tick is asked for
// at the first pause and given back when the program ends.
struct FineTimerTick {
    FineTimerTick() : granted(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~FineTimerTick()
    {
        if (granted)
            timeEndPeriod(1);
    }
    FineTimerTick(const FineTimerTick&) = delete;
    FineTimerTick& operator=(const FineTimerTick&) = delete;
    const bool granted;
};

} // namespace

void sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    static const FineTimerTick tick;
    // Sleep(n) on a 1 ms tick returns up to about a tick late; without the finer tick, a whole
    // coarse tick late. Sleep in whole milliseconds to that much before the deadline, wait out
    // the rest.
    const auto spin = tick.granted ? microseconds(2000) : microseconds(20000);
    const auto now = steady_clock::now();
    if (deadline - now > spin) {
        const auto ms = duration_cast<milliseconds>(deadline - now - spin).count();
        if (ms > 0)
            ::Sleep(static_cast<DWORD>(ms));
    }
    while (steady_clock::now() < deadline) {}
}

#else

void sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
#ifdef Q_OS_LINUX
    // The kernel may add up to 50 us of slack to every sleep; ask for none.
    static const bool slackSet = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)slackSet;
#endif
    constexpr auto spin = microseconds(200);
    const auto now = steady_clock::now();
    if (deadline - now > spin)
        std::this_thread::sleep_for(deadline - now - spin);
    while (steady_clock::now() < deadline) {}
}

#endif

void SystemClock::sleepMs(int ms)
{
    if (ms > 0)
        sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

} // namespace orbisko
