#pragma once
// Pulls the mixer in real time where no device sets the pace: a 10 ms block
// every 10 ms of wall-clock time on a thread of its own, catching up after
// a late wake so the pace stays exact over a whole track (after a long
// stall it starts afresh rather than rush). The null output paces with it,
// and so does the sound server's output once its server has gone.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/sound/SoundConstants.h"

namespace snd {

class Pacer {
public:
    static constexpr int kBlock = OUTPUT_RATE / 100;  // 10 ms
    // Called on the pacer's thread for each block, interleaved stereo.
    using Render = std::function<void(float* out, int frames)>;

    explicit Pacer(Render render);
    ~Pacer();
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;

    // Any thread but the pacer's own. start on a running pacer does
    // nothing; stop returns once the thread has gone.
    void start();
    void stop();
    // An idle pacer rests instead of mixing silence.
    void setIdle(bool idle);

private:
    void run();

    const Render FRender;
    std::vector<float> FBlock;  // the pacer's thread
    std::mutex FControl;        // start and stop, one at a time
    std::thread FThread;
    std::mutex FLock;  // FIdle, and FRunning's changes
    std::condition_variable FWake;
    std::atomic<bool> FRunning{false};
    bool FIdle = false;
};

}  // namespace snd
