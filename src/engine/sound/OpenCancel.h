#pragma once
// Lets the control thread make an open running on another thread give up
// at once: the bytes the open waits on are interrupted (or whatever else
// it waits on is woken), and a later wait of the same open is refused
// before it starts.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/sound/ByteStream.h"

namespace snd {

class OpenCancel {
public:
    // Any thread.
    void cancel()
    {
        std::shared_ptr<ByteStream> watched;
        std::function<void()> wake;
        {
            std::lock_guard lk(FLock);
            FCancelled = true;
            watched = FWatched;
            wake = std::move(FWake);
            FWake = nullptr;
        }
        if (watched)
            watched->interrupt();
        if (wake)
            wake();
    }

    bool cancelled() const
    {
        std::lock_guard lk(FLock);
        return FCancelled;
    }

    // The opening thread, before it waits on bytes: false (and the bytes
    // interrupted) when the open was cancelled already.
    bool watch(std::shared_ptr<ByteStream> bytes)
    {
        std::lock_guard lk(FLock);
        if (FCancelled) {
            bytes->interrupt();
            return false;
        }
        FWatched = std::move(bytes);
        return true;
    }

    // The opening thread, before it waits on something that is no bytes:
    // wake runs once the open is cancelled (at once when it was already),
    // on the thread that cancels it.
    void onCancel(std::function<void()> wake)
    {
        {
            std::lock_guard lk(FLock);
            if (!FCancelled) {
                FWake = std::move(wake);
                return;
            }
        }
        wake();
    }

private:
    mutable std::mutex FLock;
    bool FCancelled = false;
    std::shared_ptr<ByteStream> FWatched;
    std::function<void()> FWake;
};

}  // namespace snd
