#pragma once
// Sums the playing channels and applies the master volume. The output's
// thread calls render; the control thread changes the channel list, which
// render reads as a snapshot, so render never waits for the control thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sound/effects/FadeOut.h"
#include "engine/sound/effects/Glide.h"
#include "engine/sound/mix/Snapshot.h"

namespace snd {

class Channel;

class Mixer {
public:
    static constexpr int kBlock = 1024;
    // The master volume glides over this long, so a turning knob does not
    // step audibly.
    static constexpr int kGainGlideFrames = 220;  // 5 ms
    using ChannelList = std::vector<std::shared_ptr<Channel>>;

    Mixer();

    // Audio thread, one render at a time: the next `frames` interleaved
    // stereo frames. Takes no lock the control thread holds for longer than
    // a copy, and allocates nothing. When dry is given it receives the same
    // frames before the master volume (the fade already on them).
    void render(float* out, int frames, float* dry = nullptr);
    // Audio thread, between renders: the output dropped the last `frames`
    // it was given, unplayed, and will render them again; the channels take
    // back what they gave for them.
    void rewind(int frames);
    // Audio thread: every playing channel has the sound of its position
    // ready (Channel::soundReady).
    bool soundReady() const;
    // Audio thread: the master volume now heard, gliding to volume()'s
    // gain; settleGain ends the glide there, for an output that has put
    // the new gain on what it queued.
    float gainTarget() const { return FGain.load(); }
    void settleGain();

    // The channels render sees, on the one thread that renders (a pulled
    // output looks at them before it renders).
    Snapshot<ChannelList>::Read channels() const { return FChannels.read(); }

    // Control thread. Once remove or clear returns no render touches the
    // channels taken out, so they may be freed.
    void add(std::shared_ptr<Channel> channel);
    void remove(const Channel* channel);
    void clear();
    // 0..100 on a perceptual curve: 100 is unity, 0 silence.
    void setVolume(uint32_t volume);
    uint32_t volume() const { return FVolume.load(); }
    // The fade over the whole mix, ahead of the master volume; its frames
    // are those of renderedFrames.
    FadeOut& fade() { return FFade; }
    const FadeOut& fade() const { return FFade; }
    // Any thread: the frames rendered so far, less those taken back.
    int64_t renderedFrames() const { return FRenderedNow.load(std::memory_order_relaxed); }

private:
    void applyMasterGain(float* out, int frames);

    Snapshot<ChannelList> FChannels;
    std::vector<float> FScratch;    // audio thread
    int64_t FRendered = 0;          // audio thread: frames rendered, less those taken back
    std::atomic<int64_t> FRenderedNow{0};  // the same, for the control thread
    FadeOut FFade;
    Glide<float> FHeardGain{1.0f};  // audio thread
    std::atomic<uint32_t> FVolume{100};
    std::atomic<float> FGain{1.0f};
};

}  // namespace snd
