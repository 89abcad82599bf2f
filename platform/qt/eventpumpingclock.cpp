#include "eventpumpingclock.h"

#include "qttimer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace orbisko {

namespace {

// Swallows user input for as long as it lives. Input held back until after the pause would reach
// buttons that are enabled again by then: a stray click would start a second write.
class UserInputDrop : public QObject {
public:
    UserInputDrop() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void EventPumpingClock::sleepMs(int ms)
{
    if (ms <= 0)
        return;
    // The window keeps painting and answering the desktop during the pause; user input that
    // comes meanwhile is dropped. The last moments are waited out precisely.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const UserInputDrop dropInput;
    QCoreApplication::processEvents();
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
            loop.exec();
        }
    }
    sleepUntil(deadline);
}

std::int64_t EventPumpingClock::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace orbisko
