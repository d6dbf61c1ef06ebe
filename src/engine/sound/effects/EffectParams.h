#pragma once
// What the effects share about their parameters: fields clamped as they are
// set, levels in dB, the rates they run at, and how long a change glides.

#include <algorithm>
#include <cmath>

namespace snd {

// The values a parameter field may take.
struct ParamRange {
    float lo;
    float hi;
};

// A field as set: within its range; a NaN keeps the previous value.
inline float clampParam(float value, float previous, ParamRange range)
{
    if (std::isnan(value))
        return previous;
    return std::clamp(value, range.lo, range.hi);
}

// Amplitude factor of a level in dB.
template <class T>
T dbToGain(T db)
{
    return std::pow(T(10), db / T(20));
}

// The rate an effect runs at (and sizes its memory for): 8000..192000 Hz.
inline int effectRate(int rate)
{
    return std::clamp(rate, 8000, 192000);
}

// Steps of framesPerStep frames that make a glide of about `seconds`.
inline int glideSteps(double seconds, double rate, int framesPerStep = 1)
{
    return std::max(1, static_cast<int>(std::lround(seconds * rate / framesPerStep)));
}

}  // namespace snd
