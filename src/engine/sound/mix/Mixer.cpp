/*
 * Sums the playing channels into one stereo stream and puts the master volume on it. The audio
 * thread walks a published channel list, while add, remove and clear replace that list from the
 * control thread. FRendered is the common clock: it places channels and fade, and steps back on
 * rewind. The volume crosses threads as the atomic FGain, which the audio thread glides towards.
 */
#include "engine/sound/mix/Mixer.h"

#include <algorithm>

#include "engine/sound/mix/Channel.h"

namespace snd {

Mixer::Mixer() : FScratch(size_t(kBlock) * 2) {}

// The whole output chain, block by block: each playing channel runs its own
// chain (decoded frames -> effects -> pan and volume -> level and spectrum
// tap) and is summed into the block; then the fade, the master volume and
// the clip guard.
void Mixer::render(float* out, int frames, float* dry)
{
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    const auto channels = FChannels.read();
    for (int done = 0; done < frames;) {
        // 2500 frames go as 1024, 1024 and 452, so no block outgrows the 2 * kBlock floats of
        // FScratch.
        const int n = std::min(kBlock, frames - done);
        float* block = out + size_t(done) * 2;
        for (const auto& channel : *channels) {
            if (channel->activity() == Activity::Playing)
                channel->renderAdd(block, FScratch.data(), n, FRendered);
        }
        FRendered += n;
        done += n;
    }
    FRenderedNow.store(FRendered, std::memory_order_relaxed);
    // FRendered already stands past this output, so the subtraction gives the fade its first
    // frame.
    FFade.apply(out, frames, FRendered - frames);
    if (dry)
        std::copy(out, out + size_t(frames) * 2, dry);
    applyMasterGain(out, frames);
}

void Mixer::rewind(int frames)
{
    // Stepped back first, because the channels need the first dropped frame: 4096 less 1024 gives
    // 3072.
    FRendered -= frames;
    FRenderedNow.store(FRendered, std::memory_order_relaxed);
    const auto channels = FChannels.read();
    for (const auto& channel : *channels)
        channel->rewind(FRendered);
}

bool Mixer::soundReady() const
{
    const auto channels = FChannels.read();
    return std::all_of(channels->begin(), channels->end(), [](const auto& channel) {
        return channel->activity() != Activity::Playing || channel->soundReady();
    });
}

void Mixer::settleGain()
{
    FHeardGain.to(FGain.load(), 1);
    FHeardGain.settle();
}

void Mixer::applyMasterGain(float* out, int frames)
{
    const float gain = FGain.load();
    // Compared with the target, not the gain now heard, so a glide under way is not restarted by
    // the next call.
    if (gain != FHeardGain.target())
        FHeardGain.to(gain, kGainGlideFrames);
    int i = 0;
    for (; i < frames && FHeardGain.gliding(); ++i) {
        const float g = FHeardGain.next();
        out[2 * i] = std::clamp(out[2 * i] * g, -1.0f, 1.0f);
        out[2 * i + 1] = std::clamp(out[2 * i + 1] * g, -1.0f, 1.0f);
    }
    // The clamp matters even at unity gain, since summed channels can pass 1.
    const float g = FHeardGain.value();
    for (int k = 2 * i; k < 2 * frames; ++k)
        out[k] = std::clamp(out[k] * g, -1.0f, 1.0f);
}

void Mixer::add(std::shared_ptr<Channel> channel)
{
    ChannelList next = FChannels.current();
    next.push_back(std::move(channel));
    FChannels.publish(std::move(next));
}

void Mixer::remove(const Channel* channel)
{
    ChannelList next = FChannels.current();
    std::erase_if(next, [channel](const auto& c) { return c.get() == channel; });
    FChannels.publish(std::move(next));
}

void Mixer::clear()
{
    FChannels.publish({});
}

void Mixer::setVolume(uint32_t volume)
{
    volume = std::min<uint32_t>(volume, 100);
    FVolume = volume;
    const float v = float(volume) / 100.0f;
    // Squaring makes the curve: volume 50 gives 0.5, then a gain of 0.25.
    FGain = v * v;
}

}  // namespace snd
