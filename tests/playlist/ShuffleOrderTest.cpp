// The shuffled order over many seeds and list sizes: rounds, their seams,
// going back and forward, and the list changing under it.

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "playlist/ShuffleOrder.h"

namespace {

std::vector<int> allOf(int n)
{
    std::vector<int> all(size_t(n), 0);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::string text(const std::vector<int>& v)
{
    std::string out;
    for (const int i : v)
        out += (out.empty() ? "" : " ") + std::to_string(i);
    return out;
}

// Advances n times; every peek must be what the step then gives.
std::vector<int> advance(ShuffleOrder& order, int n)
{
    std::vector<int> played;
    for (int k = 0; k < n; ++k) {
        const int peeked = order.Following();
        const int taken = order.Advance();
        EXPECT_EQ(peeked, taken) << "the entry asked for ahead is not the one that played";
        EXPECT_EQ(order.Current(), taken);
        played.push_back(taken);
    }
    return played;
}

// The entries of a list as names that survive edits: the order speaks of
// indices, a test of the names that stand there.
struct NamedList {
    std::vector<int> names;
    int next = 0;

    explicit NamedList(int n) : names(allOf(n)), next(n) {}
    int at(int index) const { return index < 0 ? -1 : names.at(size_t(index)); }
    int indexOf(int name) const
    {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : int(it - names.begin());
    }
    void remove(ShuffleOrder& order, int index)
    {
        names.erase(names.begin() + index);
        order.Removed(index);
    }
    void append(ShuffleOrder& order, int added)
    {
        for (int k = 0; k < added; ++k)
            names.push_back(next++);
        order.Appended(added);
    }
    void insert(ShuffleOrder& order, int index)
    {
        names.insert(names.begin() + index, next++);
        order.Inserted(index);
    }
    void move(ShuffleOrder& order, int from, int to)
    {
        const int name = names.at(size_t(from));
        names.erase(names.begin() + from);
        names.insert(names.begin() + to, name);
        order.Moved(from, to);
    }
};

constexpr unsigned kSeeds = 50;

// Each case runs over kSeeds seeds.
class Rounds : public ::testing::TestWithParam<int> {
protected:
    int n() const { return GetParam(); }
    template <typename Case>
    void forEachSeed(Case run)
    {
        for (unsigned seed = 0; seed < kSeeds && !HasFatalFailure(); ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            run(seed);
        }
    }
};

TEST_P(Rounds, EveryEntryOncePerRoundAndNoRepeatAcrossTheSeams)
{
    forEachSeed([&](unsigned seed) {
        ShuffleOrder order(seed);
        order.Reset(n(), -1);
        int last = -1;
        for (int round = 0; round < 6; ++round) {
            const std::vector<int> played = advance(order, n());
            EXPECT_EQ(sorted(played), allOf(n())) << "round " << round << ": " << text(played);
            for (const int entry : played) {
                if (n() >= 2) {
                    EXPECT_NE(entry, last) << "the same entry twice in a row, round " << round << ": " << text(played);
                }
                last = entry;
            }
        }
    });
}

TEST_P(Rounds, WhatPlaysWhenShuffleBeginsCountsAsPlayed)
{
    forEachSeed([&](unsigned seed) {
        const int current = int(seed % unsigned(n()));
        ShuffleOrder order(seed);
        order.Reset(n(), current);
        EXPECT_EQ(order.Current(), current);
        std::vector<int> round = advance(order, n() - 1);
        round.push_back(current);
        EXPECT_EQ(sorted(round), allOf(n())) << text(round);
        if (n() >= 2) {
            EXPECT_NE(order.Following(), round[size_t(n() - 2)]);
        }
    });
}

TEST_P(Rounds, EntriesAddedMidRoundJoinWhatIsLeftOfIt)
{
    forEachSeed([&](unsigned seed) {
        ShuffleOrder order(seed);
        NamedList list(n());
        order.Reset(n(), -1);
        const int done = int(seed % unsigned(n()));
        std::set<int> left(list.names.begin(), list.names.end());
        for (const int i : advance(order, done))
            left.erase(list.at(i));
        list.append(order, 3);
        list.insert(order, int(seed % unsigned(n())));
        for (int name = n(); name < n() + 4; ++name)
            left.insert(name);
        std::vector<int> rest;
        for (const int i : advance(order, int(left.size())))
            rest.push_back(list.at(i));
        EXPECT_EQ(sorted(rest), std::vector<int>(left.begin(), left.end())) << text(rest);
        // And the next round is the whole list again.
        std::vector<int> next;
        for (const int i : advance(order, int(list.names.size())))
            next.push_back(list.at(i));
        EXPECT_EQ(sorted(next), sorted(list.names)) << text(next);
        EXPECT_NE(next.front(), rest.back());
    });
}

TEST_P(Rounds, EntriesDeletedMidRoundLeaveTheOrderAndWhatWasPlayed)
{
    forEachSeed([&](unsigned seed) {
        if (n() < 3)
            return;  // one entry to delete and two to go on are needed
        ShuffleOrder order(seed);
        NamedList list(n());
        order.Reset(n(), -1);
        const int done = 1 + int(seed % unsigned(n() - 1));
        std::vector<int> played;
        for (const int i : advance(order, done))
            played.push_back(list.at(i));
        std::set<int> left(list.names.begin(), list.names.end());
        for (const int name : played)
            left.erase(name);
        // One played (not the playing one) and, where one is left, one not yet played.
        const int gonePlayed = played.size() >= 2 ? played[size_t(seed % (played.size() - 1))] : -1;
        if (gonePlayed >= 0)
            list.remove(order, list.indexOf(gonePlayed));
        int goneLeft = -1;
        if (left.size() >= 2) {
            goneLeft = *std::next(left.begin(), long(seed % left.size()));
            left.erase(goneLeft);
            list.remove(order, list.indexOf(goneLeft));
        }
        EXPECT_EQ(list.at(order.Current()), played.back()) << "the playing entry was lost by the renumbering";

        std::vector<int> rest;
        for (const int i : advance(order, int(left.size())))
            rest.push_back(list.at(i));
        EXPECT_EQ(sorted(rest), std::vector<int>(left.begin(), left.end())) << text(rest);

        // Back walks what was played and is still in the list, newest first.
        std::vector<int> heard = played;
        heard.insert(heard.end(), rest.begin(), rest.end());
        heard.erase(std::remove(heard.begin(), heard.end(), gonePlayed), heard.end());
        std::vector<int> back;
        for (size_t k = 1; k < heard.size(); ++k)
            back.push_back(list.at(order.Back()));
        std::vector<int> expected(heard.rbegin() + 1, heard.rend());
        EXPECT_EQ(back, expected);
        for (const int name : back) {
            EXPECT_NE(name, gonePlayed);
            EXPECT_NE(name, goneLeft);
        }
    });
}

TEST_P(Rounds, BackWalksWhatPlayedThenNextWalksForwardAgain)
{
    forEachSeed([&](unsigned seed) {
        ShuffleOrder order(seed);
        order.Reset(n(), -1);
        const int count = std::min(n(), 6);
        const std::vector<int> played = advance(order, count);
        std::vector<int> back;
        for (int k = 1; k < count; ++k)
            back.push_back(order.Back());
        EXPECT_EQ(back, std::vector<int>(played.rbegin() + 1, played.rend()));
        // At the first entry played, Back plays it again.
        EXPECT_EQ(order.Back(), played.front());
        EXPECT_EQ(order.Current(), played.front());
        // Forward again along the same entries, then on with the round.
        const std::vector<int> again = advance(order, count - 1);
        EXPECT_EQ(again, std::vector<int>(played.begin() + 1, played.end()));
        std::vector<int> round = played;
        for (const int i : advance(order, n() - count))
            round.push_back(i);
        EXPECT_EQ(sorted(round), allOf(n())) << text(round);
    });
}

TEST_P(Rounds, AChosenEntryPlaysAndCountsAsPlayed)
{
    forEachSeed([&](unsigned seed) {
        if (n() < 2)
            return;  // nothing to choose between
        ShuffleOrder order(seed);
        order.Reset(n(), -1);
        const int done = int(seed % unsigned(n() - 1));
        std::vector<int> round = advance(order, done);
        std::vector<int> left;
        for (const int i : allOf(n())) {
            if (std::find(round.begin(), round.end(), i) == round.end())
                left.push_back(i);
        }
        const int chosen = left[seed % left.size()];
        order.Choose(chosen);
        EXPECT_EQ(order.Current(), chosen);
        EXPECT_NE(order.Following(), chosen);
        round.push_back(chosen);
        for (const int i : advance(order, n() - done - 1))
            round.push_back(i);
        EXPECT_EQ(sorted(round), allOf(n())) << text(round);
    });
}

// Moves change indices, never the order of the round: a twin with the
// same seed that sees no move plays the same names, back and forth, until
// the next round is drawn.
TEST_P(Rounds, MovesKeepTheOrderOfTheEntries)
{
    forEachSeed([&](unsigned seed) {
        ShuffleOrder moved(seed);
        ShuffleOrder still(seed);
        NamedList list(n());
        moved.Reset(n(), -1);
        still.Reset(n(), -1);
        int advanced = 0;
        for (int step = 0; advanced < n() - 1; ++step) {
            const int from = int((seed + unsigned(step) * 7u) % unsigned(n()));
            const int to = int((seed * 3u + unsigned(step)) % unsigned(n()));
            list.move(moved, from, to);
            if (step % 3 == 2) {
                ASSERT_EQ(list.at(moved.Back()), still.Back()) << "step " << step;
            } else {
                ASSERT_EQ(list.at(moved.Advance()), still.Advance()) << "step " << step;
                ++advanced;
            }
            ASSERT_EQ(list.at(moved.Current()), still.Current()) << "step " << step;
            ASSERT_EQ(list.at(moved.Following()), still.Following()) << "step " << step;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, Rounds, ::testing::Values(1, 2, 3, 5, 17, 100),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

TEST(ShuffleOrder, OneEntryRepeatsAndTwoAlternate)
{
    ShuffleOrder one(1);
    one.Reset(1, 0);
    EXPECT_EQ(advance(one, 4), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(one.Back(), 0);

    for (unsigned seed = 0; seed < 50; ++seed) {
        ShuffleOrder two(seed);
        two.Reset(2, 1);
        EXPECT_EQ(advance(two, 5), std::vector<int>({0, 1, 0, 1, 0})) << "seed " << seed;
    }
}

TEST(ShuffleOrder, AnEmptyListGivesNothingUntilEntriesCome)
{
    ShuffleOrder order(7);
    order.Reset(0, -1);
    EXPECT_EQ(order.Following(), -1);
    EXPECT_EQ(order.Advance(), -1);
    EXPECT_EQ(order.Back(), -1);
    EXPECT_EQ(order.Current(), -1);
    order.Choose(0);
    order.Removed(0);
    order.Moved(0, 1);
    order.Appended(3);
    EXPECT_EQ(sorted(advance(order, 3)), allOf(3));
    order.Reset(0, -1);
    EXPECT_EQ(order.Following(), -1);
}

// New entries go anywhere in what is left of the round, not all last.
TEST(ShuffleOrder, AddedEntriesTakeRandomPlaces)
{
    std::vector<int> firstAt(4, 0);
    for (unsigned seed = 0; seed < 400; ++seed) {
        ShuffleOrder order(seed);
        order.Reset(2, 0);
        order.Appended(2);  // left: 1, 2, 3
        const int next = order.Advance();
        ++firstAt[size_t(next)];
    }
    for (int entry = 1; entry < 4; ++entry)
        EXPECT_GT(firstAt[size_t(entry)], 80)
            << "entry " << entry << " came first " << firstAt[size_t(entry)] << " times";
}

// Deleting the entry playing: Back goes to the one before it, Next on to
// the one after it, and neither is the deleted one.
TEST(ShuffleOrder, DeletingThePlayingEntryLeavesAGapInWhatWasPlayed)
{
    for (unsigned seed = 0; seed < 50; ++seed) {
        ShuffleOrder order(seed);
        NamedList list(6);
        order.Reset(6, -1);
        std::vector<int> played;
        for (const int i : advance(order, 4))
            played.push_back(list.at(i));
        order.Back();  // on played[2]
        list.remove(order, list.indexOf(played[2]));
        EXPECT_EQ(order.Current(), -1);
        EXPECT_EQ(list.at(order.Following()), played[3]) << "seed " << seed;
        EXPECT_EQ(list.at(order.Back()), played[1]) << "seed " << seed;
        EXPECT_EQ(list.at(order.Advance()), played[3]) << "seed " << seed;
    }
}

// Deleting what played between two plays of one entry (across a seam, or
// chosen twice) leaves that entry once: Back never plays it twice in a row.
TEST(ShuffleOrder, WhatWasPlayedNeverHoldsOneEntryTwiceInARow)
{
    ShuffleOrder order(3);
    NamedList list(3);
    order.Reset(3, 0);
    order.Choose(1);
    order.Choose(0);
    order.Choose(2);  // played: 0 1 0 2
    list.remove(order, 1);
    EXPECT_EQ(list.at(order.Current()), 2);
    EXPECT_EQ(list.at(order.Back()), 0);
    EXPECT_EQ(list.at(order.Back()), 0) << "the first remembered again, not a second 0";
    EXPECT_EQ(list.at(order.Advance()), 2);
}

// The one entry a round has left can become the one just heard: gone back
// to it, another chosen (which forgets what lay ahead) and then deleted.
// That round is done; the entry does not play right after itself.
TEST(ShuffleOrder, TheEntryARoundHasLeftIsNotPlayedRightAfterItself)
{
    for (unsigned seed = 0; seed < 50; ++seed) {
        ShuffleOrder order(seed);
        NamedList list(3);
        order.Reset(3, -1);
        const std::vector<int> first = advance(order, 3);
        const std::vector<int> second = advance(order, 2);
        const int left = 3 - second[0] - second[1];  // the names are 0, 1, 2
        const int at = int(std::find(first.begin(), first.end(), left) - first.begin());
        for (int k = 4; k > at; --k)
            order.Back();
        ASSERT_EQ(order.Current(), left);
        const int other = (left + 1) % 3;
        order.Choose(other);
        list.remove(order, other);
        ASSERT_EQ(list.at(order.Current()), -1);
        order.Back();
        ASSERT_EQ(list.at(order.Current()), left) << "seed " << seed;
        EXPECT_NE(list.at(order.Following()), left) << "seed " << seed;
        EXPECT_NE(list.at(order.Advance()), left) << "seed " << seed;
    }
}

// Any mix of steps and edits: the next entry is always in the list, is the
// one that then plays, and is not the one heard just before it.
TEST(ShuffleOrder, EditsAndStepsInAnyMixKeepItsPromises)
{
    for (unsigned seed = 0; seed < 300; ++seed) {
        ShuffleOrder order(seed);
        std::mt19937 pick(seed + 1000);
        NamedList list(int(seed % 7));
        order.Reset(int(list.names.size()), list.names.empty() ? -1 : 0);
        int heard = list.names.empty() ? -1 : list.at(0);
        for (int step = 0; step < 200; ++step) {
            const int size = int(list.names.size());
            const int any = size > 0 ? int(pick() % unsigned(size)) : 0;
            switch (pick() % 8) {
            case 0:
            case 1:
            case 2: {
                const int peeked = order.Following();
                const int taken = order.Advance();
                ASSERT_EQ(peeked, taken);
                if (size >= 2 && heard >= 0) {
                    ASSERT_NE(list.at(taken), heard) << "seed " << seed << " step " << step;
                }
                heard = list.at(taken);
                break;
            }
            case 3:
                heard = list.at(order.Back());
                break;
            case 4:
                if (size > 0) {
                    order.Choose(any);
                    heard = list.at(any);
                }
                break;
            case 5:
                if (size > 0) {
                    if (list.at(any) == heard)
                        heard = -1;
                    list.remove(order, any);
                }
                break;
            case 6:
                if (size < 12) {
                    if (pick() % 2)
                        list.append(order, 1 + int(pick() % 3));
                    else
                        list.insert(order, size > 0 ? any : 0);
                }
                break;
            case 7:
                if (size > 0)
                    list.move(order, any, int(pick() % unsigned(size)));
                break;
            }
            ASSERT_EQ(order.Size(), int(list.names.size()));
            const int next = order.Following();
            ASSERT_TRUE(list.names.empty() ? next == -1 : next >= 0 && next < int(list.names.size()))
                << "seed " << seed << " step " << step << " next " << next;
            if (order.Current() >= 0) {
                ASSERT_EQ(list.at(order.Current()), heard) << "seed " << seed << " step " << step;
            }
        }
    }
}

TEST(ShuffleOrder, RemembersABoundedNumberOfEntries)
{
    ShuffleOrder order(5);
    order.Reset(3, -1);
    advance(order, ShuffleOrder::kMaxHistory + 500);
    int steps = 0;
    int previous = order.Current();
    for (;; ++steps) {
        const int back = order.Back();
        if (back == previous)
            break;  // at the first remembered, which plays again
        previous = back;
        ASSERT_LT(steps, ShuffleOrder::kMaxHistory + 10);
    }
    EXPECT_EQ(steps, ShuffleOrder::kMaxHistory - 1);
}

TEST(ShuffleOrder, ALongListAddedAtOnceIsOneRound)
{
    ShuffleOrder order(11);
    order.Reset(0, -1);
    order.Appended(100000);
    EXPECT_EQ(sorted(advance(order, 100000)), allOf(100000));
}

}  // namespace

namespace {

// Over many seeds: the round ends on its last entry only, whether it was
// reached by walking on, by choosing it, or by going back and on again.
TEST(ShuffleRoundEnd, IsTheLastEntryOfEachRoundOnly)
{
    for (uint32_t seed = 0; seed < 50; ++seed) {
        ShuffleOrder order(seed);
        const int count = 1 + int(seed % 6);
        order.Reset(count, -1);
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < count; ++k) {
                order.Advance();
                EXPECT_EQ(order.RoundEnds(), k == count - 1)
                    << "seed " << seed << ", round " << round << ", step " << k;
            }
        }
        if (count >= 2) {
            order.Back();
            EXPECT_FALSE(order.RoundEnds()) << "gone back, seed " << seed;
            order.Advance();
            EXPECT_TRUE(order.RoundEnds()) << "walked on to the round's end again, seed " << seed;
        }
    }
    ShuffleOrder chosen(7);
    chosen.Reset(3, 0);
    chosen.Choose(1);
    EXPECT_FALSE(chosen.RoundEnds());
    chosen.Choose(2);
    EXPECT_TRUE(chosen.RoundEnds()) << "every entry has played";
}

}  // namespace
