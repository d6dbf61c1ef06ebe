/*
 * Works out when playback is to stop and which fade leads up to it; the caller asks and does the
 * stopping. Each choice of mode goes through set, which drops the earlier deadline. By minutes the
 * answers come from FClock and Due tells the end; the other modes go by the place passed in, and
 * StopsAtEnd tells theirs.
 */
#include "ui/SleepTimer.h"

#include <algorithm>
#include <chrono>

namespace {

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TSleepTimer::TSleepTimer() : FClock(steadyMs) {}

void TSleepTimer::set(SleepMode mode)
{
    FMode = mode;
    FMinutes = 0;
    FDeadline = 0;
}

void TSleepTimer::StopAfter(int minutes)
{
    set(SleepMode::Minutes);
    // Written after set, which zeroes both fields. Zero or negative minutes count as one.
    FMinutes = std::max(1, minutes);
    FDeadline = FClock() + int64_t(FMinutes) * 60'000;
}

bool TSleepTimer::thisTrack(const TSleepPlace& place) const
{
    if (!place.open || place.lengthMs <= 0)
        return false;
    return FMode == SleepMode::TrackEnd || (FMode == SleepMode::ListEnd && place.lastEntry);
}

int64_t TSleepTimer::LeftMs(const TSleepPlace& place) const
{
    if (FMode == SleepMode::Minutes)
        return std::max<int64_t>(0, FDeadline - FClock());
    if (!thisTrack(place))
        return -1;
    return std::max(0, place.lengthMs - place.positionMs);
}

TSleepFade TSleepTimer::Fade(const TSleepPlace& place) const
{
    const int64_t left = LeftMs(place);
    if (left < 0)
        return {};
    // A track shorter than the fade fades all through.
    const int length = FMode == SleepMode::Minutes ? FFadeMs : std::min(FFadeMs, place.lengthMs);
    // With a 30000 ms fade, 31001 ms left gives none and 31000 gives {31000, 30000}.
    if (length <= 0 || left > int64_t(length) + kFadeLeadMs)
        return {};
    return {int(left), length};
}

bool TSleepTimer::Due() const
{
    return FMode == SleepMode::Minutes && FClock() >= FDeadline;
}

bool TSleepTimer::StopsAtEnd(const TSleepPlace& place) const
{
    return FMode == SleepMode::TrackEnd || (FMode == SleepMode::ListEnd && place.lastEntry);
}
