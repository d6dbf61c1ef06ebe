#include "playlist/ShuffleOrder.h"

#include <algorithm>
#include <numeric>
#include <utility>

ShuffleOrder::ShuffleOrder(uint32_t seed) : FRandom(seed) {}

int ShuffleOrder::randomBelow(int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(FRandom);
}

void ShuffleOrder::Reset(int count, int current)
{
    FCount = std::max(0, count);
    FRoundDone = false;
    FHistory.clear();
    FPlace = -1;
    if (current >= 0 && current < FCount) {
        FHistory.push_back(current);
        FPlace = 0;
    }
    drawRound();
    if (FPlace == 0)
        FAhead.erase(std::find(FAhead.begin(), FAhead.end(), current));
    settle();
}

// A whole round in random order.
void ShuffleOrder::drawRound()
{
    FAhead.resize(size_t(FCount));
    std::iota(FAhead.begin(), FAhead.end(), 0);
    for (int i = FCount - 1; i > 0; --i)
        std::swap(FAhead[size_t(i)], FAhead[size_t(randomBelow(i + 1))]);
}

// The entry heard just before the round's next one: the last played, when
// walking on reaches it and it was not deleted while playing.
int ShuffleOrder::lastHeard() const
{
    const int size = int(FHistory.size());
    if (size == 0 || FPlace == 2 * size - 1)
        return -1;
    return FHistory.back();
}

// After every change: a list with entries has a next one, and it is not
// the one heard just before it, unless that is the only entry.
void ShuffleOrder::settle()
{
    if (FCount == 0) {
        FAhead.clear();
        return;
    }
    const int last = lastHeard();
    // The one entry a round has left can be the one heard last (gone back
    // to it, another chosen, that one deleted): that round is done.
    if (FAhead.empty() || (FAhead.size() == 1 && FAhead.back() == last)) {
        drawRound();
        FRoundDone = true;
    }
    if (last >= 0 && FAhead.back() == last && FAhead.size() >= 2)
        std::swap(FAhead.back(), FAhead[size_t(randomBelow(int(FAhead.size()) - 1))]);
}

int ShuffleOrder::Following() const
{
    if (FCount == 0)
        return -1;
    const size_t next = size_t((FPlace + 2) / 2);
    return next < FHistory.size() ? FHistory[next] : FAhead.back();
}

int ShuffleOrder::Advance()
{
    if (FCount == 0)
        return -1;
    const int next = (FPlace + 2) / 2;
    if (next < int(FHistory.size())) {
        FPlace = 2 * next;
        return FHistory[size_t(next)];
    }
    const int entry = FAhead.back();
    FAhead.pop_back();
    FRoundDone = false;
    remember(entry);
    settle();
    return entry;
}

int ShuffleOrder::Back()
{
    if (FCount == 0)
        return -1;
    const int before = (FPlace + 1) / 2 - 1;
    if (before >= 0) {
        FPlace = 2 * before;
        settle();  // from after a deleted last entry, the one before it is heard again
        return FHistory[size_t(before)];
    }
    if (FPlace == 0)
        return FHistory.front();
    return Advance();
}

void ShuffleOrder::Choose(int entry)
{
    if (entry < 0 || entry >= FCount)
        return;
    FHistory.resize(size_t((FPlace + 2) / 2));
    remember(entry);
    const auto ahead = std::find(FAhead.begin(), FAhead.end(), entry);
    if (ahead != FAhead.end())
        FAhead.erase(ahead);
    FRoundDone = false;
    settle();
}

bool ShuffleOrder::RoundEnds() const
{
    return FRoundDone && !FHistory.empty() && FPlace == 2 * (int(FHistory.size()) - 1);
}

int ShuffleOrder::Current() const
{
    if (FPlace < 0 || FPlace % 2 != 0)
        return -1;
    return FHistory[size_t(FPlace / 2)];
}

// Appends entry at the end of what was played and stands on it.
void ShuffleOrder::remember(int entry)
{
    if (FHistory.empty() || FHistory.back() != entry)
        FHistory.push_back(entry);
    if (FHistory.size() > size_t(kMaxHistory))
        FHistory.erase(FHistory.begin());
    FPlace = 2 * (int(FHistory.size()) - 1);
}

void ShuffleOrder::Appended(int added)
{
    if (added <= 0)
        return;
    std::vector<int> fresh(static_cast<size_t>(added));
    std::iota(fresh.begin(), fresh.end(), FCount);
    for (int i = added - 1; i > 0; --i)
        std::swap(fresh[size_t(i)], fresh[size_t(randomBelow(i + 1))]);
    FCount += added;
    // A random interleaving, so a long list added at once costs no more
    // than one pass.
    std::vector<int> merged;
    merged.reserve(FAhead.size() + fresh.size());
    size_t old = 0;
    size_t next = 0;
    while (old < FAhead.size() || next < fresh.size()) {
        const size_t leftOld = FAhead.size() - old;
        const size_t leftNew = fresh.size() - next;
        if (size_t(randomBelow(int(leftOld + leftNew))) < leftNew)
            merged.push_back(fresh[next++]);
        else
            merged.push_back(FAhead[old++]);
    }
    FAhead = std::move(merged);
    settle();
}

void ShuffleOrder::Inserted(int at)
{
    at = std::clamp(at, 0, FCount);
    remap([at](int i) { return i >= at ? i + 1 : i; });
    ++FCount;
    FAhead.insert(FAhead.begin() + randomBelow(int(FAhead.size()) + 1), at);
    settle();
}

void ShuffleOrder::Removed(int at)
{
    if (at < 0 || at >= FCount)
        return;
    remap([at](int i) { return i == at ? -1 : i > at ? i - 1 : i; });
    --FCount;
    settle();
}

void ShuffleOrder::Moved(int from, int to)
{
    if (from < 0 || from >= FCount || to < 0 || to >= FCount || from == to)
        return;
    remap([from, to](int i) {
        if (i == from)
            return to;
        if (from < to && i > from && i <= to)
            return i - 1;
        if (to < from && i >= to && i < from)
            return i + 1;
        return i;
    });
}

template <typename Map>
void ShuffleOrder::remap(Map map)
{
    std::vector<int> ahead;
    ahead.reserve(FAhead.size());
    for (const int i : FAhead) {
        const int mapped = map(i);
        if (mapped >= 0)
            ahead.push_back(mapped);
    }
    FAhead = std::move(ahead);

    // What was played keeps its order; a deleted entry leaves it, and the
    // place where it was played becomes the gap between its neighbours,
    // which merge when they are the same entry.
    std::vector<int> history;
    history.reserve(FHistory.size());
    const int size = int(FHistory.size());
    int place = -1;
    const auto gap = [&history] { return 2 * int(history.size()) - 1; };
    for (int k = 0; k < size; ++k) {
        if (FPlace == 2 * k - 1)
            place = gap();
        const int mapped = map(FHistory[size_t(k)]);
        if (mapped < 0) {
            if (FPlace == 2 * k)
                place = gap();
            continue;
        }
        if (history.empty() || history.back() != mapped)
            history.push_back(mapped);
        if (FPlace == 2 * k)
            place = 2 * (int(history.size()) - 1);
    }
    if (FPlace == 2 * size - 1)
        place = gap();
    FHistory = std::move(history);
    FPlace = place;
}
