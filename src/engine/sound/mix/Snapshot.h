#pragma once
// A value the control thread replaces while one reader thread (the audio
// thread) reads it without ever waiting. The reader takes the value of the
// moment with one atomic load and neither locks nor frees; the control
// thread publishes a whole new copy and frees the one before only once no
// read that may still see it is running.
//
// One read at a time: reads do not nest, and no two threads read at once
// (the mixer renders on one thread at a time anyway). Publishing waits at
// most for the one read that is running, never for the next.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

namespace snd {

template <class T>
class Snapshot {
public:
    explicit Snapshot(T value = {}) : FOwned(std::make_unique<const T>(std::move(value))), FLive(FOwned.get()) {}
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Reader thread: the value published last, whole for as long as the
    // Read lives.
    class Read {
    public:
        explicit Read(const Snapshot& snapshot) : FSnapshot(snapshot)
        {
            FSnapshot.FReads.fetch_add(1);  // odd: a read runs
            FValue = FSnapshot.FLive.load();
        }
        ~Read() { FSnapshot.FReads.fetch_add(1); }
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;
        const T& operator*() const { return *FValue; }
        const T* operator->() const { return FValue; }

    private:
        const Snapshot& FSnapshot;
        const T* FValue;
    };
    Read read() const { return Read(*this); }

    // Control thread.
    const T& current() const { return *FOwned; }
    // Returns once no read can see the value before next; that one is freed
    // here, on the control thread.
    void publish(T next)
    {
        std::unique_ptr<const T> old = std::exchange(FOwned, std::make_unique<const T>(std::move(next)));
        // Both sides are sequentially consistent: either a read that starts
        // now sees the new value, or this load sees that read running.
        FLive.store(FOwned.get());
        const uint64_t reads = FReads.load();
        if (reads % 2 == 1) {
            while (FReads.load() == reads)
                std::this_thread::yield();
        }
    }

private:
    std::unique_ptr<const T> FOwned;
    std::atomic<const T*> FLive;
    mutable std::atomic<uint64_t> FReads{0};
};

}  // namespace snd
