/*
 * Implements the outputs that need no sound device. One lets a pacer's thread pull mixer blocks in
 * real time and passes start, stop and idling on to it. The other mixes on whichever thread calls
 * render, after waiting for the decoders, either straight into the caller's buffer or through a
 * queue kept a fixed number of frames ahead. With a queue, refresh only records a change, and the
 * next render applies it before handing out frames.
 */
#include "engine/sound/output/Output.h"

#include <algorithm>

#include "engine/sound/mix/Channel.h"
#include "engine/sound/output/Requeue.h"

namespace snd {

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

// The queue length is held between 0 and half of DeviceFeed::kFrames; at 0 neither queue nor
// scratch space is made, so FQueue must be tested before either is used.
ManualOutput::ManualOutput(Mixer& mixer, int queuedFrames)
    : Output(mixer),
      FQueued(std::clamp(queuedFrames, 0, DeviceFeed::kFrames / 2)),
      FQueue(FQueued > 0 ? std::make_unique<Requeue>(mixer) : nullptr),
      FScratch(FQueued > 0 ? size_t(DeviceFeed::kFrames) * 2 : 0)
{
}

ManualOutput::~ManualOutput() = default;

void ManualOutput::render(float* out, int frames)
{
    if (FQueue)
        makeChanges();
    for (int done = 0; done < frames;) {
        const int n = std::min(Mixer::kBlock, frames - done);
        float* block = out + size_t(done) * 2;
        if (!FQueue) {
            waitForDecoders(n);
            FMixer.render(block, n);
        } else {
            // The queue is kept full, then its head handed out.
            while (FQueue->end() < FHanded + n + FQueued) {
                // With n = 100 and FQueued = 1000, the first pass renders up to frame 1100, and
                // handing out frames 0 to 99 leaves 1000 queued.
                const int more = int(std::min<int64_t>(Mixer::kBlock, FHanded + n + FQueued - FQueue->end()));
                waitForDecoders(more);
                FQueue->render(FScratch.data(), more);
            }
            FQueue->copy(FHanded, n, block);
            FHanded += n;
        }
        done += n;
    }
}

void ManualOutput::refresh(Change change)
{
    if (FQueue)
        FChanges.fetch_or(1u << int(change));
}

// The rendering thread: the changes asked for since the last render, made
// on what is queued from the next frame handed out.
void ManualOutput::makeChanges()
{
    // Reading and clearing in one step leaves a request that arrives after it for the next render;
    // repeated requests of one kind merge.
    const unsigned changes = FChanges.exchange(0);
    if (changes & (1u << int(Change::Start))) {
        const auto channels = FMixer.channels();
        for (const auto& channel : *channels) {
            if (channel->activity() == Activity::Playing || channel->waitsToFollow())
                channel->waitForDecoder(FQueued);
        }
    }
    // Mix and Start share one rewrite, made after the wait so that a starting sound has been
    // waited for before it replaces the queue.
    if (changes & ((1u << int(Change::Mix)) | (1u << int(Change::Start))))
        FQueue->rewriteMix(FHanded, FScratch.data());
    if (changes & (1u << int(Change::Gain)))
        FQueue->rewriteGain(FHanded, FScratch.data());
}

void ManualOutput::waitForDecoders(int frames)
{
    const auto channels = FMixer.channels();
    // A follower may begin inside the block: it is waited for as well.
    for (const auto& channel : *channels) {
        if (channel->activity() == Activity::Playing || channel->waitsToFollow())
            channel->waitForDecoder(std::min(frames, Mixer::kBlock));
    }
}

OutputFactory manualOutputFactory(int queuedFrames)
{
    return [queuedFrames](Mixer& mixer, uint32_t) { return std::make_unique<ManualOutput>(mixer, queuedFrames); };
}

}  // namespace snd
