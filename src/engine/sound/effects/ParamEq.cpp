#include "engine/sound/effects/ParamEq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/sound/effects/EffectParams.h"

namespace snd {

namespace {

constexpr ParamRange kCentre{80.0f, 16000.0f};  // and below Nyquist
constexpr ParamRange kBandwidth{1.0f, 36.0f};
constexpr ParamRange kGain{-15.0f, 15.0f};

// Coefficients are recomputed this often while the gain glides; short enough
// that each step is inaudible, long enough to keep the glide cheap.
constexpr int kSubBlock = 16;
constexpr double kGlideSeconds = 0.020;

// Below this the filter's memory is inaudible and may be dropped, which also
// keeps denormals out of the state while a band decays on silence.
constexpr double kQuietState = 1e-9;

}  // namespace

ParamEq::ParamEq(int rate) : FRate(effectRate(rate))
{
    updateShape();
    reset();
}

void ParamEq::setParams(const ParamEqParams& params)
{
    const ParamRange centre{kCentre.lo, std::min(kCentre.hi, static_cast<float>(0.49 * FRate))};
    ParamEqParams next;
    next.fCenter = clampParam(params.fCenter, FParams.fCenter, centre);
    next.fBandwidth = clampParam(params.fBandwidth, FParams.fBandwidth, kBandwidth);
    next.fGain = clampParam(params.fGain, FParams.fGain, kGain);

    const bool shapeChanged = next.fCenter != FParams.fCenter || next.fBandwidth != FParams.fBandwidth;
    FParams = next;
    if (shapeChanged) {
        updateShape();
        updateCoefficients(FGainDb.value());
    }

    FGainDb.to(FParams.fGain, glideSteps(kGlideSeconds, FRate, kSubBlock));
    if (FGainDb.gliding())
        FBypass = false;
}

void ParamEq::updateShape()
{
    const double w0 = 2.0 * std::numbers::pi * FParams.fCenter / FRate;
    const double sinW0 = std::sin(w0);
    const double octaves = FParams.fBandwidth / 12.0;
    FCosW0 = std::cos(w0);
    FAlpha = sinW0 * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / sinW0);
}

void ParamEq::updateCoefficients(double gainDb)
{
    const double a = dbToGain(gainDb / 2.0);  // the square root of the gain
    const double a0 = 1.0 + FAlpha / a;
    FB0 = (1.0 + FAlpha * a) / a0;
    FB1 = (-2.0 * FCosW0) / a0;
    FB2 = (1.0 - FAlpha * a) / a0;
    FA1 = FB1;
    FA2 = (1.0 - FAlpha / a) / a0;
}

void ParamEq::runFilter(float* frames, int count)
{
    const double b0 = FB0, b1 = FB1, b2 = FB2, a1 = FA1, a2 = FA2;
    // Both channels in one pass: two independent recursions run side by side.
    double z1l = FZ1[0], z2l = FZ2[0], z1r = FZ1[1], z2r = FZ2[1];
    for (int i = 0; i < count; ++i) {
        const double xl = frames[2 * i], xr = frames[2 * i + 1];
        const double yl = b0 * xl + z1l, yr = b0 * xr + z1r;
        z1l = b1 * xl - a1 * yl + z2l;
        z1r = b1 * xr - a1 * yr + z2r;
        z2l = b2 * xl - a2 * yl;
        z2r = b2 * xr - a2 * yr;
        frames[2 * i] = static_cast<float>(yl);
        frames[2 * i + 1] = static_cast<float>(yr);
    }
    FZ1[0] = z1l;
    FZ2[0] = z2l;
    FZ1[1] = z1r;
    FZ2[1] = z2r;
}

void ParamEq::process(float* frames, int count)
{
    if (frames == nullptr || count <= 0 || FBypass)
        return;

    while (FGainDb.gliding() && count > 0) {
        updateCoefficients(FGainDb.next());
        const int n = std::min(count, kSubBlock);
        runFilter(frames, n);
        frames += 2 * n;
        count -= n;
    }
    if (count > 0)
        runFilter(frames, count);

    const double state = std::max({std::abs(FZ1[0]), std::abs(FZ2[0]), std::abs(FZ1[1]), std::abs(FZ2[1])});
    if (state < kQuietState) {
        // At 0 dB the band is the identity and its memory only rings out, so
        // once that has died away the band can step aside.
        FZ1[0] = FZ2[0] = FZ1[1] = FZ2[1] = 0.0;
        FBypass = !FGainDb.gliding() && FGainDb.value() == 0.0;
    }
}

void ParamEq::reset()
{
    FZ1[0] = FZ2[0] = FZ1[1] = FZ2[1] = 0.0;
    FGainDb.settle();
    updateCoefficients(FGainDb.value());
    FBypass = FGainDb.value() == 0.0;
}

}  // namespace snd
