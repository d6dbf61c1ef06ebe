/*
 * Two outputs that need no sound device: one has a pacer pull the mixer, the other renders on the
 * caller's thread once the playing channels' decoders have been waited for.
 */
#include "engine/sound/Output.h"

#include <algorithm>

#include "engine/sound/Channel.h"

namespace snd {

// The pacer's callback holds the mixer by reference, so the mixer must outlive any rendering.
NullOutput::NullOutput(Mixer& mixer)
    : Output(mixer), FPacer([&mixer](float* out, int frames) { mixer.render(out, frames); })
{
}

bool NullOutput::start()
{
    FPacer.start();
    return true;
}

void NullOutput::stop()
{
    FPacer.stop();
}

bool NullOutput::setIdle(bool idle)
{
    FPacer.setIdle(idle);
    return true;
}

int NullOutput::latencyFrames() const
{
    return Pacer::kBlock;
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
        // Waiting again before each block means no wait asks a decoder for more than one block,
        // however long the request.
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
