#pragma once
// An open that nothing can interrupt (the drive library's, which may wait
// seconds for a drive to spin up), made so that cancelling it still gives
// it up at once: it runs on a thread of its own, which the opening thread
// waits for until it is over or the open is cancelled. Given up, the open
// goes on to its end on its own thread and frees what it opened there, so
// no one ever waits for it.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/sound/OpenCancel.h"

namespace snd {

// The opening thread: what open opened; nullptr when it opened nothing or
// the open was cancelled first.
template <class T>
std::unique_ptr<T> openUninterruptible(OpenCancel& cancel, std::function<std::unique_ptr<T>()> open)
{
    struct Pending {
        std::mutex lock;
        std::condition_variable changed;
        // Under lock.
        bool over = false;
        bool givenUp = false;
        std::unique_ptr<T> opened;
    };
    auto pending = std::make_shared<Pending>();
    cancel.onCancel([pending] {
        {
            std::lock_guard lk(pending->lock);
            pending->givenUp = true;
        }
        pending->changed.notify_all();
    });
    // The thread holds nothing but what it shares: left running, it uses
    // nothing of its caller's.
    std::thread([pending, open = std::move(open)] {
        std::unique_ptr<T> opened = open();
        {
            std::lock_guard lk(pending->lock);
            if (pending->givenUp)
                return;  // what it opened is freed here
            pending->opened = std::move(opened);
            pending->over = true;
        }
        pending->changed.notify_all();
    }).detach();
    std::unique_lock lk(pending->lock);
    pending->changed.wait(lk, [&] { return pending->over || pending->givenUp; });
    return std::move(pending->opened);
}

}  // namespace snd
