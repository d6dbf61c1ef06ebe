#include "presets/EqCurve.h"

#include <algorithm>
#include <cmath>

SampledCurve SampleCurve(std::vector<CurvePoint> points)
{
    SampledCurve sampled;
    if (points.empty())
        return sampled;
    std::stable_sort(points.begin(), points.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.hz < b.hz; });
    for (size_t n = 0; n < kEqBandCentresHz.size(); ++n) {
        const double hz = kEqBandCentresHz[n];
        double db;
        if (hz <= points.front().hz) {
            db = points.front().db;
        } else if (hz >= points.back().hz) {
            db = points.back().db;
        } else {
            // The first point above the centre, and the one before it.
            const auto above = std::upper_bound(points.begin(), points.end(), hz,
                                                [](double f, const CurvePoint& p) { return f < p.hz; });
            const CurvePoint& lo = *(above - 1);
            const CurvePoint& hi = *above;
            const double t = std::log(hz / lo.hz) / std::log(hi.hz / lo.hz);
            db = lo.db + (hi.db - lo.db) * t;
        }
        // Far beyond the ends a curve can only be clamped; lround needs a
        // value it can hold.
        const long rounded = std::lround(std::clamp(db, -1000.0, 1000.0));
        sampled.gains[n] = int(std::clamp<long>(rounded, -kEqMaxGainDb, kEqMaxGainDb));
        if (rounded != sampled.gains[n])
            sampled.clamped = true;
    }
    return sampled;
}
