// Hands what a background reader read to the main thread's event loop.

#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <mutex>
#include <utility>

// Shared holds lock and, under it, abandoned, done and read. By the time
// the event loop runs the hand-over the reading may have been given up:
// then done never runs.
template <class Shared>
void HandOverRead(const std::shared_ptr<Shared>& shared)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared] {
            decltype(shared->done) done;
            decltype(shared->read) read;
            {
                std::lock_guard lk(shared->lock);
                if (shared->abandoned)
                    return;
                done = std::move(shared->done);
                read = std::move(shared->read);
            }
            if (done)
                done(std::move(read));
        },
        Qt::QueuedConnection);
}
