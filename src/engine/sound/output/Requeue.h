#pragma once
// What a device output has handed on but not yet played, kept so that it
// can be replaced. A device queues a good deal of sound (a sound server a
// tenth of a second) so that it wakes seldom; a pause, stop, seek, new track
// or volume change would be heard only once that had played. Instead the
// output asks for the sound from a frame not yet heard to be made anew: the
// channels take back what they gave from there (Mixer::rewind) and it is
// rendered again with the change, or, for the volume, what was queued gets
// the new gain. The first kFade frames cross from what was queued to the new
// sound, so the change is heard at once and never clicks.
//
// Frames are counted from the output's first (its stream's index). All calls
// on the output's rendering thread, or with it held off.

#include <cstdint>
#include <vector>

#include "engine/sound/mix/Mixer.h"

namespace snd {

// How a device module, which calls nothing of the program by name, reaches
// the library's sound: through these virtual calls.
class DeviceFeed {
public:
    static constexpr int kFrames = 16384;  // kept: more than any queue
    static constexpr int kFade = 176;      // 4 ms

    // The frame after the last one rendered.
    virtual int64_t end() const = 0;
    // Renders the next frames into out.
    virtual void render(float* out, int frames) = 0;
    // The frames from `from` to end() rendered again with the mix as it is
    // now, into out (room for kFrames); their count. from is kept within
    // what is still here.
    virtual int rewriteMix(int64_t from, float* out) = 0;
    // The same frames with the master volume as it is now.
    virtual int rewriteGain(int64_t from, float* out) = 0;
    // Frames rendered earlier, from `from` (within what is kept) into out.
    virtual void copy(int64_t from, int frames, float* out) const = 0;
    // The frames from `from` to end() were never heard (the device went
    // with them): the channels take them back, to give them again at the
    // next render.
    virtual void drop(int64_t from) = 0;
    // Nothing has been heard for a while: the next render, or rewrite,
    // fades in from silence, after `silentFrames` of silence.
    virtual void fadeIn(int silentFrames) = 0;
    // Mixer::soundReady.
    virtual bool soundReady() const = 0;

protected:
    ~DeviceFeed() = default;
};

class Requeue : public DeviceFeed {
public:
    explicit Requeue(Mixer& mixer);
    virtual ~Requeue();

    int64_t end() const override;
    void render(float* out, int frames) override;
    int rewriteMix(int64_t from, float* out) override;
    int rewriteGain(int64_t from, float* out) override;
    void copy(int64_t from, int frames, float* out) const override;
    void drop(int64_t from) override;
    void fadeIn(int silentFrames) override;
    bool soundReady() const override;

private:
    int64_t clampFrom(int64_t from) const;
    void keep(const float* frames, const float* dry, int count);
    void crossFrom(float* fresh, int count);

    Mixer& FMixer;
    std::vector<float> FHeard;  // what was handed on, by frame % kFrames
    std::vector<float> FDry;    // the same before the master volume
    std::vector<float> FFresh;  // a render's dry frames
    std::vector<float> FOld;    // the queued frames a change crosses from
    int64_t FEnd = 0;
    int FFadeIn = kFade;  // frames of a fade-in done
    int FSilence = 0;     // frames of silence before it
};

}  // namespace snd
