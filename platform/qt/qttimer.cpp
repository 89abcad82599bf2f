#include "qttimer.h"

#include <QThread>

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

void SystemClock::sleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace orbisko
