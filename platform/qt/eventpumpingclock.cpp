#include "eventpumpingclock.h"

#include "qttimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace orbisko {

void EventPumpingClock::sleepMs(int ms)
{
    if (ms <= 0)
        return;
    // The window keeps painting and answering the desktop during the pause; user input waits
    // until the transmission is over. The last moments are waited out precisely.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (ms > 2) {
        QEventLoop loop;
        QTimer end;
        end.setSingleShot(true);
        end.setTimerType(Qt::PreciseTimer);
        QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
        if (left.count() > 0) {
            end.start(static_cast<int>(left.count()));
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    sleepUntil(deadline);
}

std::int64_t EventPumpingClock::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace orbisko
