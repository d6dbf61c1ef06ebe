#pragma once
// The order of a shuffled list: rounds in which every entry plays once,
// the first of a round never the last of the one before (one entry simply
// repeats, two alternate), and the entries played, for going back. It
// knows entries by their index only, so the player tells it every change
// of the list. Plain C++; the player's (GUI) thread only.
//
// Next is asked first (Following) and then taken (Advance), so whoever
// prepares the next entry ahead of time prepares the one that will play.

#include <cstdint>
#include <random>
#include <vector>

class ShuffleOrder {
public:
    // What Back and Advance may walk through; older entries are forgotten.
    static constexpr int kMaxHistory = 10000;

    explicit ShuffleOrder(uint32_t seed);

    // A new order over count entries. current, when it is one of them, is
    // taken as playing now and counts as played in the first round.
    void Reset(int count, int current);
    int Size() const { return FCount; }

    // The entry Advance will give, without moving; -1 on an empty list.
    int Following() const;
    // Forward again through what Back went back over, then on through the
    // round; a new round begins after the last entry.
    int Advance();
    // The entry played before the current one; at the first entry still
    // remembered, that one again; with nothing played, as Advance.
    int Back();
    // The user chose entry: it plays now and counts as played in the round.
    // What Back went back over is forgotten.
    void Choose(int entry);
    // The entry playing now, as Back, Advance or Choose gave it; -1 when
    // none did or it was deleted.
    int Current() const;
    // The entry playing now is the last of its round: every entry has
    // played, and Advance begins a new round.
    bool RoundEnds() const;

    // The list changed. Entries new to it join what the round has still
    // to play, each at a random place.
    void Appended(int added);
    void Inserted(int at);
    void Removed(int at);
    void Moved(int from, int to);

private:
    // Every index i becomes map(i); -1 removes it.
    template <typename Map>
    void remap(Map map);
    void drawRound();
    void settle();
    int lastHeard() const;
    void remember(int entry);
    int randomBelow(int n);

    std::mt19937 FRandom;
    int FCount = 0;
    // The round's entries not yet played, the next one last.
    std::vector<int> FAhead;
    // What was played, oldest first, no entry twice in a row.
    std::vector<int> FHistory;
    // Where the player stands in FHistory, in half steps: 2k on entry k;
    // 2k - 1 between entries k - 1 and k, where a deleted current entry
    // stood (from -1, before the first, to 2 * size - 1, after the last).
    int FPlace = -1;
    // The round drawn last began after the entry last played.
    bool FRoundDone = false;
};
