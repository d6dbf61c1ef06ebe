#pragma once
// The effects attached to one channel, run on the audio thread in order of
// priority (higher first). The control thread changes the chain, or an
// effect's parameters through change(), under the chain's lock, which it
// holds for no longer than that change: an effect taken off is freed after
// the lock is let go, and room for more is made before it is taken.

#include <memory>
#include <mutex>
#include <vector>

#include "engine/sound/effects/Effect.h"

namespace snd {

class EffectChain {
public:
    EffectChain();
    EffectChain(const EffectChain&) = delete;
    EffectChain& operator=(const EffectChain&) = delete;

    // Control thread.
    Effect* add(std::unique_ptr<Effect> effect, int priority);
    bool remove(const Effect* effect);
    // Runs change (it sets parameters of an effect of this chain) between
    // two blocks of the audio thread.
    template <class Change>
    void change(Change&& change)
    {
        std::lock_guard lk(FLock);
        change();
    }

    // Audio thread: interleaved stereo frames through every effect, in place.
    void process(float* frames, int count);

private:
    struct Attached {
        int priority;
        std::unique_ptr<Effect> effect;
    };
    std::mutex FLock;
    std::vector<Attached> FEffects;  // changed under FLock, by the control thread only
};

}  // namespace snd
