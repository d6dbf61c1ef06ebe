// The player shuffled, on real tiny tracks: Next, Previous, choosing and
// the list's edits, told in the files that play.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <QFileInfo>

#include "QtPrinters.h"
#include "PlayerFixture.h"
#include "TestFiles.h"

namespace {

class ShuffledPlayer : public PlayerFixture {
protected:

    // PlayNext n times; each time the entry asked for ahead is the one that
    // plays, and the current index names it.
    QStringList next(int n)
    {
        QStringList played;
        for (int k = 0; k < n; ++k) {
            const int following = player.FollowingIndex();
            player.PlayNext();
            EXPECT_EQ(player.CurrentIndex, following);
            EXPECT_EQ(playing(), player.GetTrackFile(following));
            played << playing();
        }
        return played;
    }
    QStringList previous(int n)
    {
        QStringList played;
        for (int k = 0; k < n; ++k) {
            player.PlayPrevious();
            EXPECT_EQ(playing(), player.GetTrackFile(player.CurrentIndex));
            played << playing();
        }
        return played;
    }
    // What plays now, then n more.
    QStringList fromNow(int n)
    {
        QStringList played{playing()};
        played += next(n);
        return played;
    }
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }
    // The files' names, for comparing and for messages.
    static std::string names(const QStringList& files)
    {
        QStringList out;
        for (const QString& file : files)
            out << QFileInfo(file).fileName();
        return out.join(QLatin1Char(' ')).toStdString();
    }
    static QStringList reversed(QStringList list)
    {
        std::reverse(list.begin(), list.end());
        return list;
    }

};

TEST_F(ShuffledPlayer, NextPlaysEveryEntryOncePerRoundNeverOneTwiceInARow)
{
    const QStringList t = tracks(5);
    player.AddFiles(t);
    player.SetShuffle(true);
    // What played when shuffle began counts in the first round.
    const QStringList first = fromNow(4);
    EXPECT_EQ(names(sorted(first)), names(t));
    QString last = first.last();
    for (int round = 0; round < 4; ++round) {
        const QStringList played = next(5);
        EXPECT_EQ(names(sorted(played)), names(t)) << "round " << round;
        for (const QString& file : played) {
            EXPECT_NE(file, last) << "round " << round;
            last = file;
        }
    }
}

TEST_F(ShuffledPlayer, PreviousWalksBackThroughWhatPlayedAndNextForwardAgain)
{
    player.AddFiles(tracks(6));
    player.SetShuffle(true);
    const QStringList played = fromNow(3);
    EXPECT_EQ(names(previous(3)), names(reversed(played.mid(0, 3))));
    EXPECT_EQ(names(previous(1)), names(QStringList{played[0]})) << "the first played plays again";
    EXPECT_EQ(names(next(3)), names(played.mid(1)));
    // Then on through the round.
    QStringList round = played;
    round += next(2);
    EXPECT_EQ(names(sorted(round)), names(sorted(player.Playlist->Files)));
}

TEST_F(ShuffledPlayer, AChosenEntryCountsAsPlayedInTheRound)
{
    const QStringList t = tracks(5);
    player.AddFiles(t);
    player.SetShuffle(true);
    QStringList round{playing()};
    const int chosen =
        int(std::find_if(t.begin(), t.end(), [&](const QString& f) { return f != playing(); }) - t.begin());
    player.PlayTrack(chosen);
    EXPECT_EQ(playing(), t[chosen]);
    round << playing();
    round += next(3);
    EXPECT_EQ(names(sorted(round)), names(t));
    EXPECT_EQ(names(previous(1)), names(QStringList{round[3]}));
}

// Entries move under the up and down buttons and the rename: what was
// played and what is left stay the same tracks.
TEST_F(ShuffledPlayer, MovedAndRenamedEntriesStayWhereTheyStandInTheOrder)
{
    player.AddFiles(tracks(6));
    player.SetShuffle(true);
    const QStringList played = fromNow(2);
    const int at = int(player.Playlist->Files.indexOf(playing()));
    player.MoveTrack(at, 0, QStringLiteral("moved"));
    player.MoveTrack(5, 2, player.GetTrackTitle(5));
    const int renamed = int(player.Playlist->Files.indexOf(played[1]));
    player.MoveTrack(renamed, renamed, QStringLiteral("renamed"));
    EXPECT_EQ(player.GetTrackTitle(0), QStringLiteral("moved"));
    EXPECT_EQ(player.GetTrackTitle(renamed), QStringLiteral("renamed"));
    EXPECT_EQ(names(previous(2)), names(reversed(played.mid(0, 2))));
    EXPECT_EQ(names(next(2)), names(played.mid(1)));
    QStringList round = played;
    round += next(3);
    EXPECT_EQ(names(sorted(round)), names(sorted(player.Playlist->Files)));
}

TEST_F(ShuffledPlayer, DeletedEntriesLeaveTheOrderAndWhatWasPlayed)
{
    player.AddFiles(tracks(6));
    player.SetShuffle(true);
    const QStringList played = fromNow(2);
    // One played before, and one still to come.
    const QString gonePlayed = played[1];
    player.DeleteTrack(int(player.Playlist->Files.indexOf(gonePlayed)));
    QString goneLater;
    for (const QString& file : player.Playlist->Files) {
        if (!played.contains(file)) {
            goneLater = file;
            break;
        }
    }
    player.DeleteTrack(int(player.Playlist->Files.indexOf(goneLater)));
    EXPECT_EQ(names(previous(1)), names(QStringList{played[0]}));
    EXPECT_EQ(names(next(1)), names(QStringList{played[2]}));
    const QStringList rest = next(2);
    EXPECT_EQ(names(sorted(QStringList{played[0], played[2]} + rest)), names(sorted(player.Playlist->Files)));
    for (const QString& file : rest + next(8)) {
        EXPECT_NE(file, gonePlayed);
        EXPECT_NE(file, goneLater);
    }
}

// Added entries join what the round has left; the first added plays, as
// without shuffle.
TEST_F(ShuffledPlayer, AddedEntriesPlayTheFirstAndJoinTheRound)
{
    player.SetShuffle(true);
    const QStringList t = tracks(3);
    player.AddFiles(t);
    EXPECT_EQ(playing(), t[0]);
    EXPECT_EQ(player.CurrentIndex, 0);
    const QStringList m = tracks(3, "m");
    player.AddFiles(m);
    EXPECT_EQ(playing(), m[0]);
    EXPECT_EQ(player.CurrentIndex, 3);
    EXPECT_EQ(names(sorted(next(4))), names(sorted(QStringList{t[1], t[2], m[1], m[2]})));

    // Entries of a playlist file join the same way.
    const std::string list = dir.file("more.m3u");
    testing_support::writeFile(list, tracks(2, "p")[0].toStdString() + "\n" + tracks(2, "p")[1].toStdString() + "\n");
    const int before = player.GetCount();
    player.LoadPlaylistFile(QString::fromStdString(list));
    ASSERT_EQ(player.GetCount(), before + 2);
    QStringList round;
    for (int k = 0; k < 8 && round.size() < 2; ++k) {
        for (const QString& file : next(1)) {
            if (QFileInfo(file).fileName().startsWith(QLatin1Char('p')))
                round << file;
        }
    }
    EXPECT_EQ(round.size(), 2) << "the playlist's entries did not join the order";

    player.ClearPlaylist();
    EXPECT_EQ(player.FollowingIndex(), -1);
    player.PlayNext();
    player.PlayPrevious();
    player.AddFiles(t);
    EXPECT_EQ(playing(), t[0]);
    EXPECT_EQ(names(sorted(fromNow(2))), names(t));
}

TEST_F(ShuffledPlayer, OneEntryRepeatsAndTwoAlternate)
{
    const QStringList one = tracks(1);
    player.AddFiles(one);
    player.SetShuffle(true);
    EXPECT_EQ(names(next(2)), names(QStringList({one[0], one[0]})));
    EXPECT_EQ(names(previous(1)), names(QStringList{one[0]}));

    player.ClearPlaylist();
    const QStringList two = tracks(2, "two");
    player.AddFiles(two);
    EXPECT_EQ(names(next(4)), names(QStringList({two[1], two[0], two[1], two[0]})));
}

// Turned off, Next steps on from the entry playing, as it always did.
TEST_F(ShuffledPlayer, OffAgainStepsOnFromTheEntryPlaying)
{
    const QStringList t = tracks(5);
    player.AddFiles(t);
    player.SetShuffle(true);
    next(2);
    const int at = player.CurrentIndex;
    player.SetShuffle(false);
    EXPECT_FALSE(player.Shuffle());
    EXPECT_EQ(player.FollowingIndex(), (at + 1) % 5);
    player.PlayNext();
    EXPECT_EQ(playing(), t[(at + 1) % 5]);
    player.PlayPrevious();
    EXPECT_EQ(playing(), t[at]);
}

// Unshuffled, the entry asked for ahead is the one PlayNext plays, also
// with the index past the end after deletions or before the start.
TEST_F(ShuffledPlayer, UnshuffledTheFollowingIsWhatPlayNextPlays)
{
    player.AddFiles(tracks(4));
    for (const int current : {-1, 0, 2, 3, 4, 9}) {
        player.CurrentIndex = current;
        const int following = player.FollowingIndex();
        player.PlayNext();
        EXPECT_EQ(player.CurrentIndex, following) << "from " << current;
    }
    EXPECT_EQ(player.PassLength(), 4);
    player.SetShuffle(true);
    EXPECT_EQ(player.PassLength(), 7);
}

}  // namespace
