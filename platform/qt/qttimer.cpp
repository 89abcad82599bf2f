#include "qttimer.h"

#include <thread>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace orbisko {

QtOneShotTimer::QtOneShotTimer(int intervalMs, QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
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
    while (steady_clock::now() < deadline) {
    }
}

void SystemClock::sleepMs(int ms)
{
    if (ms > 0)
        sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

} // namespace orbisko
