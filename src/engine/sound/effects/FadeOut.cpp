/*
 * Scales stereo frames by a gain that depends only on their index in the mix. The setter publishes
 * end and length under a sequence count, and apply copies a matching pair before touching a
 * sample. It then walks the block from knot to knot, interpolating between exact gains.
 */
#include "engine/sound/effects/FadeOut.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snd {

namespace {

// Amplitude from loudness: log2(10) / 2, as 10 dB is twice as loud.
const double kLoudnessPower = std::log2(10.0) / 2.0;

}  // namespace

float fadeGain(double left)
{
    left = std::clamp(left, 0.0, 1.0);
    const double loudness = 0.5 - 0.5 * std::cos(std::numbers::pi * left);
    return float(std::pow(loudness, kLoudnessPower));
}

void FadeOut::set(int64_t end, int64_t length)
{
    const uint64_t serial = FSerial.load(std::memory_order_relaxed);
    FSerial.store(serial + 1, std::memory_order_relaxed);
    // Makes the odd count visible no later than the new values, so a reader that catches one fails
    // its recheck.
    std::atomic_thread_fence(std::memory_order_release);
    FEnd.store(end, std::memory_order_relaxed);
    FLength.store(std::max<int64_t>(0, length), std::memory_order_relaxed);
    FSerial.store(serial + 2, std::memory_order_release);
}

float FadeOut::gainAt(int64_t frame, int64_t end, int64_t length) const
{
    return fadeGain(double(end - frame) / double(length));
}

void FadeOut::apply(float* frames, int count, int64_t first) const
{
    int64_t end = 0;
    int64_t length = 0;
    for (;;) {
        const uint64_t serial = FSerial.load(std::memory_order_acquire);
        end = FEnd.load(std::memory_order_relaxed);
        length = FLength.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (serial % 2 == 0 && FSerial.load(std::memory_order_relaxed) == serial)
            break;
    }
    const int64_t last = first + count;
    if (length <= 0 || last <= end - length)
        return;  // no fade, or not yet
    // Knots are multiples of 64 in the mix, not the block, so block boundaries don't alter the
    // gain. The double modulo also rounds negative frames down: -10 gives knot -64.
    for (int64_t f = first; f < last;) {
        // From one knot to the next, a straight line between their gains.
        const int64_t knot = f - (((f % kKnot) + kKnot) % kKnot);
        const int64_t next = std::min(last, knot + kKnot);
        const float g0 = gainAt(knot, end, length);
        const float g1 = gainAt(knot + kKnot, end, length);
        const float step = (g1 - g0) / float(kKnot);
        for (; f < next; ++f) {
            // With end at 100, the line from knot 64 reaches zero only at 128, so frames 100 to
            // 127 are silenced here.
            const float g = f >= end ? 0.0f : g0 + step * float(f - knot);
            float* frame = frames + 2 * (f - first);
            frame[0] *= g;
            frame[1] *= g;
        }
    }
}

}  // namespace snd
