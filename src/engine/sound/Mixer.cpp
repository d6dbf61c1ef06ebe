#include "engine/sound/Mixer.h"

#include <algorithm>

#include "engine/sound/Channel.h"

namespace snd {

Mixer::Mixer() : FScratch(size_t(kBlock) * 2)
{
    FChannels.reserve(64);
}

// Per block: each playing channel runs its own chain (decoded frames ->
// effects -> pan and volume -> level/spectrum tap) and is summed; then the
// master volume, then the clip guard.
void Mixer::render(float* out, int frames, bool waitForData)
{
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    std::lock_guard lk(FLock);
    for (int done = 0; done < frames;) {
        const int n = std::min(kBlock, frames - done);
        float* block = out + size_t(done) * 2;
        for (const auto& channel : FChannels) {
            if (channel->activity() == Activity::Playing)
                channel->renderAdd(block, FScratch.data(), n, waitForData);
        }
        done += n;
    }
    const float gain = FGain.load();
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = std::clamp(out[i] * gain, -1.0f, 1.0f);
}

void Mixer::add(std::shared_ptr<Channel> channel)
{
    FChannels.push_back(std::move(channel));
}

void Mixer::remove(const Channel* channel)
{
    std::erase_if(FChannels, [channel](const auto& c) { return c.get() == channel; });
}

void Mixer::clear()
{
    FChannels.clear();
}

void Mixer::setVolume(uint32_t volume)
{
    volume = std::min<uint32_t>(volume, 100);
    FVolume = volume;
    const float v = float(volume) / 100.0f;
    FGain = v * v;
}

}  // namespace snd
