// The Qt one-shot timer behind the transfer dialog's completion and time-out steps.
#include "qttimer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QtTest>

#include <memory>
#include <vector>

using namespace orbisko;

class TestQtTimer : public QObject {
    Q_OBJECT

private slots:
    // The display is promised its whole time-out: a timer never fires before its interval. A
    // coarse Qt timer may fire up to 5 % early; several intervals at once make that show.
    void neverFiresEarly()
    {
        std::vector<std::unique_ptr<QtOneShotTimer>> timers;
        std::vector<qint64> firedAt;
        QElapsedTimer clock;
        int pending = 0;
        QEventLoop loop;
        for (int i = 0; i < 8; ++i) {
            timers.push_back(std::make_unique<QtOneShotTimer>(900 + 71 * i));
            firedAt.push_back(-1);
            ++pending;
            timers.back()->onTimeout = [&, i] {
                firedAt[i] = clock.elapsed();
                if (--pending == 0)
                    loop.quit();
            };
        }
        clock.start();
        for (auto& t : timers)
            t->start();
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        for (std::size_t i = 0; i < timers.size(); ++i)
            QVERIFY2(firedAt[i] >= timers[i]->interval(),
                     qPrintable(QString("interval %1 ms fired at %2 ms").arg(timers[i]->interval()).arg(firedAt[i])));
    }
};

QTEST_GUILESS_MAIN(TestQtTimer)
#include "test_qttimer.moc"
