#pragma once
// Runs the Qt event loop (queued calls, timers, sockets) until what a test
// checks comes true, or gives up after a bound: for tests of code that
// answers through the event loop, as the window's thread does.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace testing_support {

template <class Condition>
bool runEventsUntil(Condition condition, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace testing_support
