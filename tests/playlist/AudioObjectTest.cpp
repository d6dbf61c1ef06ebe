// The player's stepping and adding rules, on real tiny tracks.

#include <gtest/gtest.h>

#include <filesystem>

#include "PlayerFixture.h"
#include "TestFiles.h"

namespace {

using Player = PlayerFixture;

TEST_F(Player, AddingToAnEmptyListPlaysTheFirstTrack)
{
    const QStringList t = tracks(3);
    player.AddFiles(t);
    EXPECT_EQ(player.GetCount(), 3);
    EXPECT_EQ(player.CurrentIndex, 0);
    EXPECT_EQ(playing(), t[0]);
    EXPECT_EQ(player.State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(player.GetTrackTitle(1), "t1");
    // Lengths are kept as text, one per entry in step with Files and Titles; a plain track file
    // joins with "0", even the one that starts playing.
    EXPECT_EQ(player.Playlist->Lengths, QStringList({"0", "0", "0"}));
}

TEST_F(Player, AddingToALongerListPlaysTheFirstAddedWhateverWasCurrent)
{
    player.AddFiles(tracks(5));
    // Moves the current index to 3, away from both ends, so the result can't come from it. The two
    // new tracks take places 5 and 6, and the first of them, at the old count of 5, plays.
    player.PlayTrack(3);
    const QStringList more = tracks(2, "m");
    player.AddFiles(more);
    EXPECT_EQ(player.CurrentIndex, 5);
    EXPECT_EQ(playing(), more[0]);
}

TEST_F(Player, AddingNothingRestartsAListAndLeavesAnEmptyOneSilent)
{
    const std::string text = dir.file("notes.txt");
    testing_support::writeFile(text, "hello");
    // The extension txt is no track kind, so the add brings in nothing. With no entry to play, the
    // player must stay stopped rather than try index 0.
    player.AddFiles({QString::fromStdString(text)});
    EXPECT_EQ(player.GetCount(), 0);
    EXPECT_EQ(player.State, TAudioEngine::kStateStopped);
    EXPECT_TRUE(playing().isEmpty());

    const QStringList t = tracks(5);
    player.AddFiles(t);
    player.PlayTrack(4);
    // The same add that joins nothing, now on five entries with the last one playing: playback
    // goes back to index 0, so the call is not without effect on a filled list.
    player.AddFiles({QString::fromStdString(text)});
    EXPECT_EQ(player.CurrentIndex, 0);
    EXPECT_EQ(playing(), t[0]);
}

TEST_F(Player, TracksAndPlaylistFilesJoinInTheOrderGiven)
{
    const QStringList t = tracks(3);
    const std::string pls = dir.file("list.PLS");
    // The entries are bare names, which are looked up in the playlist's own folder, where tracks()
    // put the files. The capitals in list.PLS check that the playlist kind is told whatever the
    // case of its extension.
    testing_support::writeFile(pls, "[playlist]\nFile1=t1.wav\nFile2=t2.wav\nNumberOfEntries=2\n");
    // The playlist is unfolded at its place in the call: t0 from the first name, then t1 and t2
    // from the list, giving indexes 0, 1 and 2.
    player.AddFiles({t[0], QString::fromStdString(pls)});
    ASSERT_EQ(player.GetCount(), 3);
    EXPECT_EQ(player.GetTrackFile(0), t[0]);
    EXPECT_EQ(player.GetTrackFile(1), t[1]);
    EXPECT_EQ(player.GetTrackFile(2), t[2]);
    EXPECT_EQ(playing(), t[0]);
}

TEST_F(Player, AddressesJoinAsStreamEntries)
{
    player.AddFiles({"http://radio.example:8000/live", "https://radio.example/a.ogg"});
    ASSERT_EQ(player.GetCount(), 2);
    // An address has no title of its own here, so the last part of its path serves, without an
    // extension: "/live" gives "live" and "/a.ogg" gives "a".
    EXPECT_EQ(player.GetTrackTitle(0), "live");
    EXPECT_EQ(player.GetTrackTitle(1), "a");
}

// An address is told by its scheme after any blanks, and joins as
// written; a folder, whatever its name, and a file of no kind we read add
// nothing.
TEST_F(Player, EachNameJoinsAsItsKindSays)
{
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_directory(dir.file("folder.pls"));
    std::filesystem::create_directory(dir.file("folder.m3u"));
    // Holds valid playlist text naming a track that exists, so if the content rather than the
    // extension decided, t0 would join twice.
    testing_support::writeFile(dir.file("notes.txt"), "[playlist]\nFile1=t0.wav\n");
    const QStringList t = tracks(1);
    player.AddFiles({QString::fromStdString(dir.file("folder")), QString::fromStdString(dir.file("folder.pls")),
                     QString::fromStdString(dir.file("folder.m3u")), QString::fromStdString(dir.file("notes.txt")),
                     " http://radio.example/live", t[0], "/"});
    // The leading blank stays in the stored address, while the title is taken from the last path
    // part and has none. The three folders, the text file and "/" leave no entry behind.
    EXPECT_EQ(player.Playlist->Files, QStringList({" http://radio.example/live", t[0]}));
    EXPECT_EQ(player.Playlist->Titles, QStringList({"live", "t0"}));
}

TEST_F(Player, NextAndPreviousWrapAround)
{
    const QStringList t = tracks(3);
    player.AddFiles(t);
    player.PlayTrack(2);
    // Index 2 is the last of three, so the step to 3 wraps to 0; the step back from 0 then wraps
    // to 2.
    player.PlayNext();
    EXPECT_EQ(player.CurrentIndex, 0);
    EXPECT_EQ(playing(), t[0]);
    player.PlayPrevious();
    EXPECT_EQ(player.CurrentIndex, 2);
    EXPECT_EQ(playing(), t[2]);
}

TEST_F(Player, StepsOnAnEmptyListDoNothing)
{
    player.PlayNext();
    player.PlayPrevious();
    player.PlayTrack(0);
    // The index is 0 on an empty list too, so it does not prove that there is a current entry;
    // GetCount() has to be asked for that.
    EXPECT_EQ(player.CurrentIndex, 0);
    EXPECT_EQ(player.State, TAudioEngine::kStateStopped);
}

TEST_F(Player, OutOfRangeIndexesChangeNothingAndReadEmpty)
{
    const QStringList t = tracks(3);
    player.AddFiles(t);
    player.PlayTrack(1);
    // The indexes -1 and 3 lie just outside the valid range 0 to 2. Both calls must leave the
    // current entry playing instead of clamping to an end or stopping.
    player.PlayTrack(-1);
    player.PlayTrack(3);
    EXPECT_EQ(player.CurrentIndex, 1);
    EXPECT_EQ(playing(), t[1]);
    EXPECT_TRUE(player.GetTrackTitle(3).isEmpty());
    EXPECT_TRUE(player.GetTrackFile(-1).isEmpty());
}

TEST_F(Player, DeletingInFrontOfTheCurrentEntryShiftsWhatNextPlays)
{
    const QStringList t = tracks(5);
    player.AddFiles(t);
    player.PlayTrack(2);
    // Deleting does not move the current index along with its entry. The list becomes t0, t2, t3,
    // t4 while the index stays 2, which now means t3, so the next step goes to index 3, t4.
    player.DeleteTrack(1);
    player.PlayNext();
    EXPECT_EQ(playing(), t[4]);  // two places behind the old current entry
}

TEST_F(Player, StepsFromPastTheEndStayInsideTheList)
{
    const QStringList t = tracks(6);
    player.AddFiles(t);
    player.PlayTrack(5);
    // Removes t0 to t3 and leaves t4 and t5 with the index still 5. Stepping back must land on the
    // last entry, 1; taking 5 - 1 modulo the count of 2 would give 0.
    for (int i = 0; i < 4; ++i)
        player.DeleteTrack(0);
    player.PlayPrevious();  // the index is three past the end of two entries
    EXPECT_EQ(player.CurrentIndex, 1);
    EXPECT_EQ(playing(), t[5]);
    player.PlayTrack(1);
    player.DeleteTrack(1);
    player.DeleteTrack(0);
    // The list was emptied from the back and gets a single entry again, so the only index a step
    // may reach is 0, whatever index was left over from the two entries.
    player.InsertTrack(0, t[0], "zero");
    player.PlayNext();
    EXPECT_EQ(player.CurrentIndex, 0);
    EXPECT_EQ(playing(), t[0]);
}

TEST_F(Player, FilterAddsPlaylists)
{
    // The filter text pairs a label with its patterns, separated by "|". The playlist pair comes
    // last and the joined track extensions open the text, so callers that go by position rely on
    // this order.
    EXPECT_TRUE(player.GetFileFilter().endsWith("|Playlist (pls/m3u)|*.pls;*.m3u"));
    EXPECT_TRUE(player.GetFileFilter().startsWith("cda/wma/mpga/mp1/mp2/mp3/wav/ogg/mod/s3m/it/umx/mo3/mtm/xm|"));
}

TEST_F(Player, SavedListReadsBack)
{
    const QStringList t = tracks(2);
    player.AddFiles(t);
    const QString saved = QString::fromStdString(dir.file("saved.pls"));
    player.SavePlaylist(saved);
    // The list is cleared first, so the two entries counted below can only come from the saved
    // file.
    player.ClearPlaylist();
    EXPECT_EQ(player.GetCount(), 0);
    player.AddFiles({saved});
    ASSERT_EQ(player.GetCount(), 2);
    EXPECT_EQ(player.GetTrackFile(1), t[1]);
    EXPECT_EQ(player.GetTrackTitle(1), "t1");
}

}  // namespace

namespace {

// With the described formats a FLAC file is left out and counted, one count
// for the add; with more formats, or when the add asks for them, it joins.
TEST_F(Player, FurtherFormatsJoinOnlyWhenChosenAndAreCountedWhenLeftOut)
{
    const QStringList wavs = tracks(1);
    const QString flac = QString::fromStdString(dir.file("a.flac"));
    const QString opus = QString::fromStdString(dir.file("b.opus"));
    // Empty files are enough, since whether a name may join is decided by its extension and not by
    // its content.
    testing_support::writeFile(flac.toStdString(), "");
    testing_support::writeFile(opus.toStdString(), "");

    // Of the four names the wav joins, and flac and opus are left out and counted, giving 2. The
    // txt is of no known kind and does not count. The format reported is that of the first one
    // left out.
    player.AddFiles({flac, wavs[0], opus, QString::fromStdString(dir.file("notes.txt"))});
    EXPECT_EQ(player.Playlist->Files, wavs);
    EXPECT_EQ(player.LastSkipped().count, 2);
    EXPECT_EQ(player.LastSkipped().format, QStringLiteral("FLAC"));

    // The formats given with the call apply although the player is still set to the described
    // ones. The count belongs to the latest add, so it falls from 2 back to 0.
    player.AddFiles({opus}, TrackFormats::More);
    EXPECT_EQ(player.Playlist->Files, QStringList({wavs[0], opus}));
    EXPECT_EQ(player.LastSkipped().count, 0);

    player.SetTrackFormats(TrackFormats::More);
    player.AddFiles({flac});
    EXPECT_EQ(player.Playlist->Files, QStringList({wavs[0], opus, flac}));
    EXPECT_EQ(player.LastSkipped().count, 0);
    EXPECT_TRUE(player.IsSupportedFile(flac));
    EXPECT_TRUE(player.GetFileFilter().startsWith(
        QStringLiteral("cda/wma/mpga/mp1/mp2/mp3/wav/ogg/mod/s3m/it/umx/mo3/mtm/xm/flac/opus/oga/m4a/mp4/aac/wv/ape/mpc/"
                       "aif/aiff/aifc|*.cda;")))
        << player.GetFileFilter().toStdString();
    // The further formats get a group of their own, placed before the playlist group, which must
    // stay last.
    EXPECT_TRUE(player.GetFileFilter().contains(QStringLiteral(
        "|More formats (flac/opus/oga/m4a/mp4/aac/wv/ape/mpc/aif/aiff/aifc)|*.flac;*.opus;*.oga;*.m4a;*.mp4;*.aac;*.wv;"
        "*.ape;*.mpc;*.aif;*.aiff;*.aifc|Playlist (pls/m3u)|*.pls;*.m3u")))
        << player.GetFileFilter().toStdString();

    // Switching back takes effect at once on both the check of a single file and the filter text.
    player.SetTrackFormats(TrackFormats::Described);
    EXPECT_FALSE(player.IsSupportedFile(flac));
    EXPECT_FALSE(player.GetFileFilter().contains(QStringLiteral("flac")));
}

// Entries of a playlist file join whatever their extension, as they always
// did, so nothing of them is counted as left out.
TEST_F(Player, PlaylistEntriesOfFurtherFormatsJoinWithTheDescribedFormats)
{
    const std::string list = dir.file("list.m3u");
    testing_support::writeFile(list, "a.flac\nb.opus\n");
    // The files must exist, because loading a list drops entries that are missing on disk, and the
    // test would then see no titles at all.
    testing_support::writeFile(dir.file("a.flac"), "");
    testing_support::writeFile(dir.file("b.opus"), "");
    player.AddFiles({QString::fromStdString(list)});
    EXPECT_EQ(player.Playlist->Titles, QStringList({"a", "b"}));
    EXPECT_EQ(player.LastSkipped().count, 0);
}

}  // namespace
