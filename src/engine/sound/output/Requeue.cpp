/*
 * Keeps the last kFrames stereo frames in two rings, as handed on and before the master volume, so
 * that queued sound can be made anew. Both are indexed by frame number modulo kFrames, and FEnd
 * counts the frames written. render() appends through keep(); rewriteMix() rewinds the mixer and
 * renders the same span again, while rewriteGain() reworks the dry ring without touching the
 * mixer's position. Both rewrites leave FEnd where it was.
 */
#include "engine/sound/output/Requeue.h"

#include <algorithm>

namespace snd {

Requeue::Requeue(Mixer& mixer)
    : FMixer(mixer),
      FHeard(size_t(kFrames) * 2, 0.0f),
      FDry(size_t(kFrames) * 2, 0.0f),
      FFresh(size_t(kFrames) * 2, 0.0f),
      FOld(size_t(kFade) * 2, 0.0f)
{
}

Requeue::~Requeue() = default;

int64_t Requeue::end() const
{
    return FEnd;
}

void Requeue::fadeIn(int silentFrames)
{
    FFadeIn = 0;
    FSilence = std::clamp(silentFrames, 0, kFrames);
}

bool Requeue::soundReady() const
{
    return FMixer.soundReady();
}

void Requeue::render(float* out, int frames)
{
    for (int done = 0; done < frames;) {
        float* piece = out + size_t(done) * 2;
        // Silent frames count in FEnd and fill both rings, but the mixer is not asked for them, so
        // its sound starts after them.
        if (FSilence > 0) {
            const int n = std::min(frames - done, FSilence);
            std::fill(piece, piece + size_t(n) * 2, 0.0f);
            keep(piece, piece, n);
            FSilence -= n;
            done += n;
            continue;
        }
        const int n = std::min(frames - done, kFrames);
        FMixer.render(piece, n, FFresh.data());
        // FFadeIn carries the ramp over from one call to the next. Gains run from 1/177 to
        // 176/177, and the dry frames are scaled too, so a later gain rewrite keeps the fade.
        for (int i = 0; FFadeIn < kFade && i < n; ++i, ++FFadeIn) {
            const float r = float(FFadeIn + 1) / float(kFade + 1);
            for (int c = 0; c < 2; ++c) {
                piece[2 * i + c] *= r;
                FFresh[size_t(2 * i + c)] *= r;
            }
        }
        keep(piece, FFresh.data(), n);
        done += n;
    }
}

int64_t Requeue::clampFrom(int64_t from) const
{
    // With FEnd at 20000 the oldest frame allowed is 20000 - 16208 = 3792.
    return std::clamp<int64_t>(from, std::max<int64_t>(0, FEnd - (kFrames - kFade)), FEnd);
}

void Requeue::keep(const float* frames, const float* dry, int count)
{
    for (int done = 0; done < count;) {
        const int at = int(FEnd % kFrames);
        // Splits at the ring's end: 10 frames at FEnd 16380 go as 4 to slot 16380 and 6 to slot 0.
        const int run = std::min(count - done, kFrames - at);
        std::copy(frames + size_t(done) * 2, frames + size_t(done + run) * 2, FHeard.begin() + ptrdiff_t(at) * 2);
        std::copy(dry + size_t(done) * 2, dry + size_t(done + run) * 2, FDry.begin() + ptrdiff_t(at) * 2);
        FEnd += run;
        done += run;
    }
}

// Unlike the rewrites this does not clamp: from must not be negative, and the frames must still be
// in the ring.
void Requeue::copy(int64_t from, int frames, float* out) const
{
    for (int i = 0; i < frames; ++i) {
        const size_t at = size_t((from + i) % kFrames) * 2;
        out[2 * i] = FHeard[at];
        out[2 * i + 1] = FHeard[at + 1];
    }
}

void Requeue::drop(int64_t from)
{
    from = clampFrom(from);
    FMixer.rewind(int(FEnd - from));
    FEnd = from;
}

// The first kFade frames of fresh cross from what was queued there (FOld).
void Requeue::crossFrom(float* fresh, int count)
{
    const int fade = std::min(count, kFade);
    for (int i = 0; i < fade; ++i) {
        const float r = float(i + 1) / float(fade + 1);
        for (int c = 0; c < 2; ++c)
            fresh[2 * i + c] = FOld[size_t(2 * i + c)] * (1.0f - r) + fresh[2 * i + c] * r;
    }
}

int Requeue::rewriteMix(int64_t from, float* out)
{
    from = clampFrom(from);
    const int count = int(FEnd - from);
    // Returns before the fade state is touched, so a pending fade-in is left for render().
    if (count == 0)
        return 0;
    // After a rest what was queued was never heard: the sound fades in.
    if (FFadeIn < kFade)
        std::fill(FOld.begin(), FOld.end(), 0.0f);
    else
        copy(from, std::min(count, kFade), FOld.data());
    FMixer.rewind(count);
    FEnd = from;
    // The cross from zeros stands in for the pending fade and silence.
    FFadeIn = kFade;
    FSilence = 0;
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, Mixer::kBlock);
        FMixer.render(out + size_t(done) * 2, n, FFresh.data());
        if (done == 0)
            crossFrom(out, n);
        keep(out + size_t(done) * 2, FFresh.data(), n);
        done += n;
    }
    return count;
}

int Requeue::rewriteGain(int64_t from, float* out)
{
    from = clampFrom(from);
    const int count = int(FEnd - from);
    FMixer.settleGain();
    if (count == 0)
        return 0;
    // Saved first, as the loop below overwrites FHeard.
    copy(from, std::min(count, kFade), FOld.data());
    const float gain = FMixer.gainTarget();
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t((from + i) % kFrames) * 2;
        out[2 * i] = std::clamp(FDry[at] * gain, -1.0f, 1.0f);
        out[2 * i + 1] = std::clamp(FDry[at + 1] * gain, -1.0f, 1.0f);
    }
    crossFrom(out, count);
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t((from + i) % kFrames) * 2;
        FHeard[at] = out[2 * i];
        FHeard[at + 1] = out[2 * i + 1];
    }
    return count;
}

}  // namespace snd
