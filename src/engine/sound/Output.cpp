#include "engine/sound/Output.h"

#include <algorithm>
#include <chrono>

#include "engine/sound/Channel.h"

namespace snd {

namespace {
constexpr int kNullBlock = OUTPUT_RATE / 100;  // 10 ms
}

NullOutput::NullOutput(Mixer& mixer) : Output(mixer), FBlock(size_t(kNullBlock) * 2) {}

NullOutput::~NullOutput()
{
    stop();
}

bool NullOutput::start()
{
    if (FRunning.exchange(true))
        return true;
    FThread = std::thread([this] { run(); });
    return true;
}

void NullOutput::stop()
{
    {
        std::lock_guard lk(FIdleLock);
        FRunning = false;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

bool NullOutput::setIdle(bool idle)
{
    {
        std::lock_guard lk(FIdleLock);
        FIdle = idle;
    }
    FWake.notify_all();
    return true;
}

int NullOutput::latencyFrames() const
{
    return kNullBlock;
}

// Output thread: one block every 10 ms of wall-clock time, catching up
// after a late wake so the pace stays exact over a whole track.
void NullOutput::run()
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1'000'000 * kNullBlock / OUTPUT_RATE);
    auto next = clock::now();
    while (FRunning) {
        {
            std::unique_lock lk(FIdleLock);
            if (FIdle) {
                FWake.wait(lk, [this] { return !FIdle || !FRunning; });
                next = clock::now();
                continue;
            }
        }
        FMixer.render(FBlock.data(), kNullBlock);
        next += period;
        const auto now = clock::now();
        if (next < now - 10 * period)
            next = now;  // after a long stall, do not rush
        std::this_thread::sleep_until(next);
    }
}

std::vector<float> ManualOutput::render(int frames)
{
    std::vector<float> out(size_t(frames) * 2);
    render(out.data(), frames);
    return out;
}

void ManualOutput::render(float* out, int frames)
{
    for (int done = 0; done < frames;) {
        const int n = std::min(Mixer::kBlock, frames - done);
        waitForDecoders(n);
        FMixer.render(out + size_t(done) * 2, n);
        done += n;
    }
}

void ManualOutput::waitForDecoders(int frames)
{
    const auto channels = FMixer.channels();
    for (const auto& channel : *channels) {
        if (channel->activity() == Activity::Playing)
            channel->waitForDecoder(std::min(frames, Mixer::kBlock));
    }
}

OutputFactory manualOutputFactory()
{
    return [](Mixer& mixer, uint32_t) { return std::make_unique<ManualOutput>(mixer); };
}

}  // namespace snd
