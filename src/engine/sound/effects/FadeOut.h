#pragma once
// A fade to silence over the whole mix, with a gain of its own: after the
// channels are summed and before the master volume, so the volume keeps
// its place and meaning, and the fade runs on across tracks and their
// seams. The gain is a function of the mix's frame index, so what is taken
// back and rendered again (a requeue) gets the very gain it had, and a
// change of the fade is heard from the frame the output renders anew.

#include <atomic>
#include <cstdint>

namespace snd {

// The fade's gain where `left` of it remains (1 at its start, 0 at its
// end): the loudness, which halves with every 10 dB, follows a raised
// cosine from full to none. So the fade starts and ends with no kink and no
// step, and sounds even between, where a cosine on the amplitude would hold
// on and then drop at the end. Half way it is 10 dB down.
float fadeGain(double left);

class FadeOut {
public:
    // The gain is worked out exactly at every kKnot-th frame of the mix
    // and drawn straight between, so no frame steps audibly.
    static constexpr int kKnot = 64;

    // Control thread: silence from frame `end` of the mix on, reached by
    // fadeGain over the `length` frames before it; a length of 0 or less
    // ends the fade.
    void set(int64_t end, int64_t length);
    // Any thread: the fade as last set; length 0 when there is none.
    int64_t end() const { return FEnd.load(std::memory_order_relaxed); }
    int64_t length() const { return FLength.load(std::memory_order_relaxed); }

    // Audio thread: interleaved stereo frames in place, the first of them
    // frame `first` of the mix. Never waits: a set made meanwhile is read
    // again.
    void apply(float* frames, int count, int64_t first) const;

private:
    float gainAt(int64_t frame, int64_t end, int64_t length) const;

    // A sequence count, odd while set writes, so apply reads end and
    // length of one set.
    std::atomic<uint64_t> FSerial{0};
    std::atomic<int64_t> FEnd{0};
    std::atomic<int64_t> FLength{0};
};

}  // namespace snd
