#include "engine/sound/Reverb.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace snd {

namespace {

// Line lengths in ms, spread roughly geometrically over 20..80 ms; each is
// rounded up to a prime so no two lines share echoes.
constexpr std::array<double, Reverb::LINES> LINE_MS = {21.1, 25.3, 30.7, 36.9, 44.3, 53.1, 63.7, 76.5};
// Diffusers: two in series per input channel, different for left and right.
constexpr std::array<double, 2 * Reverb::DIFFUSERS> DIFFUSER_MS = {3.1, 7.3, 3.7, 8.1};
constexpr float DIFFUSION = 0.6f;

// Scales the sum of four lines per side so that at 1.2 s decay the reverb of
// a steady signal is some 5 dB below the signal.
constexpr float WET_SCALE = 0.25f;

constexpr float MIN_DB = -96.0f;
constexpr float MAX_TIME_MS = 3000.0f;
constexpr float MIN_TIME_MS = 0.001f;
constexpr float MIN_RATIO = 0.001f;
constexpr float MAX_RATIO = 0.999f;
// A pole of exactly 1 would hold a line's memory forever.
constexpr double MAX_POLE = 0.999;
constexpr double GLIDE_SECONDS = 0.010;
// Rates the delay memory is sized for.
constexpr int MIN_RATE = 8000;
constexpr int MAX_RATE = 192000;

bool isPrime(int n) {
    if (n < 2)
        return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

int primeAtLeast(int n) {
    while (!isPrime(n))
        ++n;
    return n;
}

int powerOfTwoAbove(int n) {
    int size = 1;
    while (size <= n)
        size *= 2;
    return size;
}

float clampField(float value, float previous, float lo, float hi) {
    if (std::isnan(value))
        return previous;
    return std::clamp(value, lo, hi);
}

float mixGain(float db) { return db <= MIN_DB ? 0.0f : std::pow(10.0f, db / 20.0f); }

// The network's tail decays through the denormal range on silence, which
// costs a hundred times the work on x86; flush it to zero while we run.
class FlushDenormals {
public:
#if defined(__SSE2__)
    FlushDenormals() : FSaved(_mm_getcsr()) { _mm_setcsr(FSaved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(FSaved); }

private:
    unsigned FSaved;
#endif
};

// In-place 8-point Walsh-Hadamard transform, scaled to be orthonormal so the
// mixing neither adds nor loses energy.
inline void hadamard8(float* v) {
    for (int span = 1; span < 8; span *= 2)
        for (int i = 0; i < 8; i += 2 * span)
            for (int j = i; j < i + span; ++j) {
                const float a = v[j], b = v[j + span];
                v[j] = a + b;
                v[j + span] = a - b;
            }
    constexpr float norm = 0.35355339059327373f;  // 1/sqrt(8)
    for (int i = 0; i < 8; ++i)
        v[i] *= norm;
}

}  // namespace

Reverb::Reverb(int rate) : FRate(std::clamp(rate, MIN_RATE, MAX_RATE)) {
    int longest = 0;
    for (int i = 0; i < LINES; ++i) {
        FLineLength[i] = primeAtLeast(static_cast<int>(std::lround(LINE_MS[i] * FRate / 1000.0)));
        longest = std::max(longest, FLineLength[i]);
    }
    FLineSize = powerOfTwoAbove(longest);
    FLines.assign(static_cast<size_t>(LINES) * FLineSize, 0.0f);

    longest = 0;
    for (size_t i = 0; i < FDiffuserLength.size(); ++i) {
        FDiffuserLength[i] = primeAtLeast(static_cast<int>(std::lround(DIFFUSER_MS[i] * FRate / 1000.0)));
        longest = std::max(longest, FDiffuserLength[i]);
    }
    FDiffuserSize = powerOfTwoAbove(longest);
    FDiffusers.assign(FDiffuserLength.size() * FDiffuserSize, 0.0f);

    setParams(FParams);
    reset();
}

void Reverb::setParams(const ReverbParams& params) {
    FParams.fInGain = clampField(params.fInGain, FParams.fInGain, MIN_DB, 0.0f);
    FParams.fReverbMix = clampField(params.fReverbMix, FParams.fReverbMix, MIN_DB, 0.0f);
    FParams.fReverbTime = clampField(params.fReverbTime, FParams.fReverbTime, MIN_TIME_MS, MAX_TIME_MS);
    FParams.fHighFreqRTRatio = clampField(params.fHighFreqRTRatio, FParams.fHighFreqRTRatio, MIN_RATIO, MAX_RATIO);
    updateDecay();

    FInTarget = std::pow(10.0f, FParams.fInGain / 20.0f);
    FMixTarget = mixGain(FParams.fReverbMix);
    FGlideLeft = std::max(1, static_cast<int>(std::lround(GLIDE_SECONDS * FRate)));
    FInStep = (FInTarget - FInGain) / FGlideLeft;
    FMixStep = (FMixTarget - FMix) / FGlideLeft;
}

void Reverb::updateDecay() {
    const double seconds = FParams.fReverbTime / 1000.0;
    for (int i = 0; i < LINES; ++i) {
        // Loss per pass for a 60 dB decay in the reverb time at low
        // frequencies, and in ratio times that at Nyquist; the one-pole
        // low-pass between the two matches both ends exactly.
        const double lowDb = -60.0 * FLineLength[i] / (seconds * FRate);
        const double highToLow = std::pow(10.0, lowDb * (1.0 / FParams.fHighFreqRTRatio - 1.0) / 20.0);
        const double pole = std::min(MAX_POLE, (1.0 - highToLow) / (1.0 + highToLow));
        FLossGain[i] = static_cast<float>(std::pow(10.0, lowDb / 20.0) * (1.0 - pole));
        FLossPole[i] = static_cast<float>(pole);
    }
}

void Reverb::clearNetwork() {
    std::fill(FLines.begin(), FLines.end(), 0.0f);
    std::fill(FDiffusers.begin(), FDiffusers.end(), 0.0f);
    FLossState.fill(0.0f);
    FNetworkClear = true;
}

void Reverb::process(float* frames, int count) {
    if (frames == nullptr || count <= 0)
        return;
    if (FMix == 0.0f && FMixTarget == 0.0f) {
        // Off: the dry signal passes untouched, and a later switch on starts
        // from silence rather than replaying an old tail.
        if (!FNetworkClear)
            clearNetwork();
        FInGain = FInTarget;
        FGlideLeft = 0;
        return;
    }

    FlushDenormals guard;
    FNetworkClear = false;
    const int lineMask = FLineSize - 1;
    const int diffuseMask = FDiffuserSize - 1;
    float* const lines = FLines.data();
    float* const diffusers = FDiffusers.data();

    for (int n = 0; n < count; ++n) {
        if (FGlideLeft > 0) {
            if (--FGlideLeft == 0) {
                FInGain = FInTarget;
                FMix = FMixTarget;
            } else {
                FInGain += FInStep;
                FMix += FMixStep;
            }
        }
        float* frame = frames + 2 * n;

        // Allpass diffusion smears each input into a burst before the lines.
        float in[2] = {frame[0] * FInGain, frame[1] * FInGain};
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < DIFFUSERS; ++k) {
                const int d = ch * DIFFUSERS + k;
                float* buffer = diffusers + d * FDiffuserSize;
                const float delayed = buffer[(FDiffusePos - FDiffuserLength[d]) & diffuseMask];
                const float v = in[ch] + DIFFUSION * delayed;
                buffer[FDiffusePos] = v;
                in[ch] = delayed - DIFFUSION * v;
            }
        FDiffusePos = (FDiffusePos + 1) & diffuseMask;

        float out[LINES];
        float wet[2] = {0.0f, 0.0f};
        for (int i = 0; i < LINES; ++i) {
            out[i] = lines[i * FLineSize + ((FPos - FLineLength[i]) & lineMask)];
            wet[i & 1] += out[i];
            FLossState[i] = FLossGain[i] * out[i] + FLossPole[i] * FLossState[i];
            out[i] = FLossState[i];
        }
        hadamard8(out);
        // Left feeds the even lines and right the odd ones, and each side is
        // heard from its own lines, which keeps the image wide.
        for (int i = 0; i < LINES; ++i)
            lines[i * FLineSize + FPos] = out[i] + in[i & 1];
        FPos = (FPos + 1) & lineMask;

        frame[0] += FMix * WET_SCALE * wet[0];
        frame[1] += FMix * WET_SCALE * wet[1];
    }
}

void Reverb::reset() {
    clearNetwork();
    FInGain = FInTarget;
    FMix = FMixTarget;
    FGlideLeft = 0;
}

}  // namespace snd
