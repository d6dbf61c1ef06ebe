#pragma once
// Lets the control thread make an open running on another thread give up
// at once: the bytes the open waits on are interrupted, and a later wait
// of the same open is refused before it starts.

#include <memory>
#include <mutex>

#include "engine/sound/ByteStream.h"

namespace snd {

class OpenCancel {
public:
    // Any thread.
    void cancel()
    {
        std::shared_ptr<ByteStream> watched;
        {
            std::lock_guard lk(FLock);
            FCancelled = true;
            watched = FWatched;
        }
        if (watched)
            watched->interrupt();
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

private:
    mutable std::mutex FLock;
    bool FCancelled = false;
    std::shared_ptr<ByteStream> FWatched;
};

}  // namespace snd
