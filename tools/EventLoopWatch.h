#pragma once
// Measures how responsive the GUI thread is: a 10 ms timer notes the
// longest time between two of its ticks, which is the longest time the
// event loop could not handle input.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class EventLoopWatch : public QObject {
public:
    static constexpr int kTickMs = 10;

    explicit EventLoopWatch(QObject* parent = nullptr);
    // Longest gap between ticks since the last reset, in ms.
    double longestGapMs() const { return FLongest; }
    void reset();

private:
    void tick();
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    double FLongest = 0;
};
