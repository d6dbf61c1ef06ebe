/*
 * Each tick takes the time since the last one and keeps the largest, so a hold still going on is
 * not counted until the next tick.
 */
#include "EventLoopWatch.h"

#include <algorithm>

EventLoopWatch::EventLoopWatch(QObject* parent) : QObject(parent)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &EventLoopWatch::tick);
    FClock.start();
    FLast = FClock.nsecsElapsed();
    FTimer.start(kTickMs);
}

void EventLoopWatch::reset()
{
    FLast = FClock.nsecsElapsed();
    FLongest = 0;
}

void EventLoopWatch::tick()
{
    const qint64 now = FClock.nsecsElapsed();
    FLongest = std::max(FLongest, double(now - FLast) / 1e6);
    FLast = now;
}
