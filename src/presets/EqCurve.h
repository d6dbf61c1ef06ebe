#pragma once
// An equaliser curve as another player's file gives it (gains at its own
// frequencies), and the ten gains our bands take from it.

#include <array>
#include <vector>

inline constexpr int kEqBandCount = 10;
// The centres of our ten bands, bass to treble.
inline constexpr std::array<double, kEqBandCount> kEqBandCentresHz = {80,   120,  250,  500,  750,
                                                                      1000, 2000, 4000, 8000, 16000};
inline constexpr int kEqMaxGainDb = 15;

using EqGainArray = std::array<int, kEqBandCount>;

struct CurvePoint {
    double hz = 0;  // above 0
    double db = 0;
};

struct SampledCurve {
    EqGainArray gains{};
    bool clamped = false;  // some band lay beyond the sliders' ends
};

// The curve at each band centre: linear in dB between the points around it
// on a log-frequency scale, held beyond the first and the last, rounded to
// whole dB and clamped to the sliders. points: finite, at least one, in any
// order.
SampledCurve SampleCurve(std::vector<CurvePoint> points);
