#include "engine/sound/effects/Reverb.h"

#include <algorithm>
#include <cmath>

#include "engine/sound/effects/EffectParams.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace snd {

namespace {

// Line lengths in ms, spread roughly geometrically over 20..80 ms; each is
// rounded up to a prime so no two lines share echoes.
constexpr std::array<double, Reverb::kLines> LINE_MS = {21.1, 25.3, 30.7, 36.9, 44.3, 53.1, 63.7, 76.5};
// Diffusers: two in series per input channel, different for left and right.
constexpr std::array<double, 2 * Reverb::kDiffusers> DIFFUSER_MS = {3.1, 7.3, 3.7, 8.1};
constexpr float kDiffusion = 0.6f;

// Scales the sum of four lines per side so that at 1.2 s decay the reverb of
// a steady signal is some 5 dB below the signal.
constexpr float kWetScale = 0.25f;

constexpr ParamRange kLevelDb{-96.0f, 0.0f};  // the lowest is off
constexpr ParamRange kTimeMs{0.001f, 3000.0f};
constexpr ParamRange kRatio{0.001f, 0.999f};
// A pole of exactly 1 would hold a line's memory forever.
constexpr double kMaxPole = 0.999;
constexpr double kGlideSeconds = 0.010;

bool isPrime(int n)
{
    if (n < 2)
        return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

int primeAtLeast(int n)
{
    while (!isPrime(n))
        ++n;
    return n;
}

int powerOfTwoAbove(int n)
{
    int size = 1;
    while (size <= n)
        size *= 2;
    return size;
}

float mixGain(float db)
{
    return db <= kLevelDb.lo ? 0.0f : dbToGain(db);
}

// The network's tail decays through the denormal range on silence, which
// costs a hundred times the work on x86; flush it to zero while we run.
class FlushDenormals {
public:
#if defined(__SSE2__)
    FlushDenormals() : FSaved(_mm_getcsr())
    {
        _mm_setcsr(FSaved | 0x8040);
    }
    ~FlushDenormals()
    {
        _mm_setcsr(FSaved);
    }

private:
    unsigned FSaved;
#endif
};

// In-place 8-point Walsh-Hadamard transform, scaled to be orthonormal so the
// mixing neither adds nor loses energy.
inline void hadamard8(float* v)
{
    for (int span = 1; span < 8; span *= 2)
        for (int i = 0; i < 8; i += 2 * span)
            for (int j = i; j < i + span; ++j) {
                const float a = v[j], b = v[j + span];
                v[j] = a + b;
                v[j + span] = a - b;
            }
    constexpr float kNorm = 0.35355339059327373f;  // 1/sqrt(8)
    for (int i = 0; i < 8; ++i)
        v[i] *= kNorm;
}

}  // namespace

Reverb::Reverb(int rate) : FRate(effectRate(rate))
{
    int longest = 0;
    for (int i = 0; i < kLines; ++i) {
        FLineLength[i] = primeAtLeast(static_cast<int>(std::lround(LINE_MS[i] * FRate / 1000.0)));
        longest = std::max(longest, FLineLength[i]);
    }
    FLineSize = powerOfTwoAbove(longest);
    FLines.assign(static_cast<size_t>(kLines) * FLineSize, 0.0f);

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

void Reverb::setParams(const ReverbParams& params)
{
    FParams.fInGain = clampParam(params.fInGain, FParams.fInGain, kLevelDb);
    FParams.fReverbMix = clampParam(params.fReverbMix, FParams.fReverbMix, kLevelDb);
    FParams.fReverbTime = clampParam(params.fReverbTime, FParams.fReverbTime, kTimeMs);
    FParams.fHighFreqRTRatio = clampParam(params.fHighFreqRTRatio, FParams.fHighFreqRTRatio, kRatio);
    updateDecay();

    const int steps = glideSteps(kGlideSeconds, FRate);
    FInGain.to(dbToGain(FParams.fInGain), steps);
    FMix.to(mixGain(FParams.fReverbMix), steps);
}

void Reverb::updateDecay()
{
    const double seconds = FParams.fReverbTime / 1000.0;
    for (int i = 0; i < kLines; ++i) {
        // Loss per pass for a 60 dB decay in the reverb time at low
        // frequencies, and in ratio times that at Nyquist; the one-pole
        // low-pass between the two matches both ends exactly.
        const double lowDb = -60.0 * FLineLength[i] / (seconds * FRate);
        const double highToLow = dbToGain(lowDb * (1.0 / FParams.fHighFreqRTRatio - 1.0));
        const double pole = std::min(kMaxPole, (1.0 - highToLow) / (1.0 + highToLow));
        FLossGain[i] = static_cast<float>(dbToGain(lowDb) * (1.0 - pole));
        FLossPole[i] = static_cast<float>(pole);
    }
}

void Reverb::clearNetwork()
{
    std::fill(FLines.begin(), FLines.end(), 0.0f);
    std::fill(FDiffusers.begin(), FDiffusers.end(), 0.0f);
    FLossState.fill(0.0f);
    FNetworkClear = true;
}

void Reverb::process(float* frames, int count)
{
    if (frames == nullptr || count <= 0)
        return;
    if (FMix.value() == 0.0f && FMix.target() == 0.0f) {
        // Off: the dry signal passes untouched, and a later switch on starts
        // from silence rather than replaying an old tail.
        if (!FNetworkClear)
            clearNetwork();
        FInGain.settle();
        FMix.settle();
        return;
    }

    FlushDenormals guard;
    FNetworkClear = false;
    const int lineMask = FLineSize - 1;
    const int diffuseMask = FDiffuserSize - 1;
    float* const lines = FLines.data();
    float* const diffusers = FDiffusers.data();

    // The gains in registers, stepped each frame only while they glide.
    const bool gliding = FInGain.gliding() || FMix.gliding();
    float inGain = FInGain.value();
    float mix = FMix.value();
    for (int n = 0; n < count; ++n) {
        if (gliding) {
            inGain = FInGain.next();
            mix = FMix.next();
        }
        float* frame = frames + 2 * n;

        // Allpass diffusion smears each input into a burst before the lines.
        float in[2] = {frame[0] * inGain, frame[1] * inGain};
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < kDiffusers; ++k) {
                const int d = ch * kDiffusers + k;
                float* buffer = diffusers + d * FDiffuserSize;
                const float delayed = buffer[(FDiffusePos - FDiffuserLength[d]) & diffuseMask];
                const float v = in[ch] + kDiffusion * delayed;
                buffer[FDiffusePos] = v;
                in[ch] = delayed - kDiffusion * v;
            }
        FDiffusePos = (FDiffusePos + 1) & diffuseMask;

        float out[kLines];
        float wet[2] = {0.0f, 0.0f};
        for (int i = 0; i < kLines; ++i) {
            out[i] = lines[i * FLineSize + ((FPos - FLineLength[i]) & lineMask)];
            wet[i & 1] += out[i];
            FLossState[i] = FLossGain[i] * out[i] + FLossPole[i] * FLossState[i];
            out[i] = FLossState[i];
        }
        hadamard8(out);
        // Left feeds the even lines and right the odd ones, and each side is
        // heard from its own lines, which keeps the image wide.
        for (int i = 0; i < kLines; ++i)
            lines[i * FLineSize + FPos] = out[i] + in[i & 1];
        FPos = (FPos + 1) & lineMask;

        frame[0] += mix * kWetScale * wet[0];
        frame[1] += mix * kWetScale * wet[1];
    }
}

void Reverb::reset()
{
    clearNetwork();
    FInGain.settle();
    FMix.settle();
}

}  // namespace snd
