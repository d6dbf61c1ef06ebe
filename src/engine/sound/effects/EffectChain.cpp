#include "engine/sound/effects/EffectChain.h"

#include <algorithm>

namespace snd {

EffectChain::EffectChain()
{
    FEffects.reserve(16);
}

Effect* EffectChain::add(std::unique_ptr<Effect> effect, int priority)
{
    Effect* raw = effect.get();
    // Only the control thread changes the list, so it may look at it
    // unlocked; the larger one is allocated here and only moved into.
    std::vector<Attached> room;
    if (FEffects.size() == FEffects.capacity())
        room.reserve(2 * FEffects.capacity());
    std::lock_guard lk(FLock);
    if (room.capacity() > 0) {
        std::move(FEffects.begin(), FEffects.end(), std::back_inserter(room));
        FEffects.swap(room);  // the old storage goes with room, after the lock
    }
    auto at =
        std::find_if(FEffects.begin(), FEffects.end(), [priority](const Attached& a) { return a.priority < priority; });
    FEffects.insert(at, Attached{priority, std::move(effect)});
    return raw;
}

bool EffectChain::remove(const Effect* effect)
{
    std::unique_ptr<Effect> gone;  // freed after the lock, declared before it
    std::lock_guard lk(FLock);
    auto at = std::find_if(FEffects.begin(), FEffects.end(),
                           [effect](const Attached& a) { return a.effect.get() == effect; });
    if (at == FEffects.end())
        return false;
    gone = std::move(at->effect);
    FEffects.erase(at);
    return true;
}

void EffectChain::process(float* frames, int count)
{
    std::lock_guard lk(FLock);
    for (Attached& a : FEffects)
        a.effect->process(frames, count);
}

}  // namespace snd
