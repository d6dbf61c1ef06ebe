/*
 * Keeps titles and breaks by byte position, so the download thread can mark them ahead of the
 * reader. Titles join at the back and passed() takes them from the front, so they must be marked
 * in rising order. Each queue holds 64 entries and then drops its oldest.
 */
#include "engine/sound/bytes/StreamMarks.h"

#include <algorithm>

namespace snd {

namespace {

constexpr size_t kTitlesKept = 64;
constexpr size_t kBreaksKept = 64;  // a reader is never further behind than that many reconnections

}  // namespace

void StreamMarks::station(std::string name)
{
    std::lock_guard lk(FLock);
    FStation = std::move(name);
}

void StreamMarks::titleAt(int64_t at, std::string title)
{
    std::lock_guard lk(FLock);
    FTitlesAhead.emplace_back(at, std::move(title));
    if (FTitlesAhead.size() > kTitlesKept)
        FTitlesAhead.pop_front();
}

void StreamMarks::breakAt(int64_t at)
{
    std::lock_guard lk(FLock);
    FBreaks.push_back(at);
    if (FBreaks.size() > kBreaksKept)
        FBreaks.pop_front();
}

void StreamMarks::passed(int64_t position)
{
    std::lock_guard lk(FLock);
    // One read can pass several titles: with titles at 100 and 200, passed(250) leaves the second
    // showing.
    while (!FTitlesAhead.empty() && FTitlesAhead.front().first <= position) {
        FTitle = std::move(FTitlesAhead.front().second);
        FTitled = true;
        FTitlesAhead.pop_front();
    }
}

bool StreamMarks::tags(StreamTags& out) const
{
    std::lock_guard lk(FLock);
    // An empty title that has taken over still counts as something said.
    if (FStation.empty() && !FTitled)
        return false;
    out.station = FStation;
    out.title = FTitle;
    return true;
}

bool StreamMarks::brokenWithin(int64_t from, int64_t to) const
{
    std::lock_guard lk(FLock);
    return std::any_of(FBreaks.begin(), FBreaks.end(), [&](int64_t at) { return from < at && at < to; });
}

}  // namespace snd
