/*
 * Calls the render function for one block per period on its own thread, against a deadline that
 * moves on by whole periods. stop and setIdle change their flags under FLock and then notify, so
 * the loop cannot miss a wake between testing its condition and sleeping.
 */
#include "engine/sound/output/Pacer.h"

#include <chrono>

namespace snd {

Pacer::Pacer(Render render) : FRender(std::move(render)), FBlock(size_t(kBlock) * 2) {}

Pacer::~Pacer()
{
    stop();
}

void Pacer::start()
{
    std::lock_guard control(FControl);
    if (FThread.joinable())
        return;
    FRunning = true;
    FThread = std::thread([this] { run(); });
}

void Pacer::stop()
{
    std::lock_guard control(FControl);
    {
        std::lock_guard lk(FLock);
        FRunning = false;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void Pacer::setIdle(bool idle)
{
    {
        std::lock_guard lk(FLock);
        FIdle = idle;
    }
    FWake.notify_all();
}

// The pacer's thread.
void Pacer::run()
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1'000'000 * kBlock / OUTPUT_RATE);
    auto next = clock::now();
    while (FRunning) {
        {
            std::unique_lock lk(FLock);
            if (FIdle) {
                FWake.wait(lk, [this] { return !FIdle || !FRunning; });
                // Time spent idle is not made up: pacing begins again from now.
                next = clock::now();
                continue;
            }
        }
        FRender(FBlock.data(), kBlock);
        // Stepping from the old deadline rather than from now absorbs lateness: a block that
        // starts 3 ms late and renders instantly is followed by a 7 ms wait.
        next += period;
        const auto now = clock::now();
        if (next < now - 10 * period)
            next = now;  // after a long stall, do not rush
        // A stop ends the wait: whoever stops may be holding a device's lock.
        std::unique_lock lk(FLock);
        FWake.wait_until(lk, next, [this] { return !FRunning; });
    }
}

}  // namespace snd
