/*
 * Exercises TPlaylist as a container and as a resolver of paths, without reading any list. Files,
 * Titles and Lengths are parallel: one index describes one entry in all three, so adding,
 * inserting and deleting must change them together. BaseFolder is separate state, which Clear
 * leaves alone and ResolvePath uses and may complete with a slash. The paths are made up, as
 * nothing tested here drops a missing file.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "playlist/PlayListClass.h"

namespace {

TEST(PlaylistModel, ClearThenAddGivesOneEntryWithLengthZero)
{
    TPlaylist list;
    // The fields are set directly because Add takes no length. If Clear forgot Lengths, "245"
    // would remain at index 0 and be taken for the length of the new entry.
    list.Files = {"/a.mp3", "/b.mp3"};
    list.Titles = {"a", "b"};
    list.Lengths = {"245", "12"};
    list.BaseFolder = "/lists/";
    list.Clear();
    list.Add("/c.mp3", "c");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Lengths, QStringList{"0"});
    EXPECT_EQ(list.BaseFolder, "/lists/");
}

TEST(PlaylistModel, InsertAtCountAppendsAndAtZeroPutsFirst)
{
    TPlaylist list;
    list.Add("/b.mp3", "b");
    // Index 1 equals Count here, the one position past the end that is still an ordinary insert.
    list.Insert(1, "/c.mp3", "c");
    list.Insert(0, "/a.mp3", "a");
    EXPECT_EQ(list.Files, (QStringList{"/a.mp3", "/b.mp3", "/c.mp3"}));
    EXPECT_EQ(list.Titles, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(list.Lengths, (QStringList{"0", "0", "0"}));
}

TEST(PlaylistModel, AddingTheSameFileTwiceGivesTwoEntries)
{
    TPlaylist list;
    list.Add("/a.mp3", "a");
    list.Add("/a.mp3", "a");
    EXPECT_EQ(list.Count(), 2);
}

TEST(PlaylistModel, DeleteMovesLaterEntriesForwardInAllThreeLists)
{
    TPlaylist list;
    list.Files = {"/a", "/b", "/c"};
    list.Titles = {"a", "b", "c"};
    list.Lengths = {"1", "2", "3"};
    list.Delete(1);
    EXPECT_EQ(list.Files, (QStringList{"/a", "/c"}));
    EXPECT_EQ(list.Titles, (QStringList{"a", "c"}));
    EXPECT_EQ(list.Lengths, (QStringList{"1", "3"}));
    EXPECT_EQ(list.GetFile(1), "/c");
    EXPECT_EQ(list.GetTitle(0), "a");
}

TEST(PlaylistModel, IndexesOutsideTheListNeitherCrashNorChangeAnything)
{
    TPlaylist list;
    list.Add("/a.mp3", "a");
    list.Delete(-1);
    // With one entry, index 1 is the first invalid one for Delete, though it is valid for Insert.
    list.Delete(1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetFile(-1), "");
    EXPECT_EQ(list.GetTitle(1), "");
    // Insert clamps instead of refusing: 7 becomes the end and -3 the front, so no entry is lost.
    list.Insert(7, "/z.mp3", "z");
    list.Insert(-3, "/0.mp3", "0");
    EXPECT_EQ(list.Files, (QStringList{"/0.mp3", "/a.mp3", "/z.mp3"}));
}

TEST(PlaylistModel, TitleFromPathFollowsTheSharedRule)
{
    EXPECT_EQ(TPlaylist::TitleFromPath("/music/a.b.mp3"), "a.b");
    EXPECT_EQ(TPlaylist::TitleFromPath("http://server/dir/tune.ogg"), "tune");
}

struct ResolveCase {
    const char* entry;
    const char* result;
    friend void PrintTo(const ResolveCase& c, std::ostream* os) { *os << '"' << c.entry << '"'; }
};

class ResolvePath : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvePath, MakesEntriesAbsoluteAgainstBaseFolder)
{
    TPlaylist list;
    list.BaseFolder = "/music/";
    EXPECT_EQ(list.ResolvePath(QString::fromUtf8(GetParam().entry)), QString::fromUtf8(GetParam().result))
        << "entry: " << GetParam().entry;
    EXPECT_EQ(list.BaseFolder, "/music/");
}

// ResolvePath only rewrites text, so none of these files need exist. Backslashes become slashes in
// paths but stay as they are in addresses, whose scheme is matched in either case. "D:x.mp3"
// counts as a relative name, not a drive, and an empty entry yields the base folder itself.
INSTANTIATE_TEST_SUITE_P(Entries, ResolvePath,
                         ::testing::Values(ResolveCase{"song.mp3", "/music/song.mp3"},
                                           ResolveCase{"sub/song.mp3", "/music/sub/song.mp3"},
                                           ResolveCase{"sub\\song.mp3", "/music/sub/song.mp3"},
                                           ResolveCase{"/other/song.mp3", "/other/song.mp3"},
                                           ResolveCase{"\\other\\song.mp3", "/other/song.mp3"},
                                           ResolveCase{"\\\\server\\share\\x.mp3", "//server/share/x.mp3"},
                                           ResolveCase{"  http://server/live  ", "http://server/live"},
                                           ResolveCase{"https://server/a\\b.mp3", "https://server/a\\b.mp3"},
                                           ResolveCase{"FTP://files/x.mp3", "FTP://files/x.mp3"},
                                           ResolveCase{"\t song.mp3\r", "/music/song.mp3"},
                                           ResolveCase{"曲/ソング.mp3", "/music/曲/ソング.mp3"},
                                           ResolveCase{"D:x.mp3", "/music/D:x.mp3"}, ResolveCase{"", "/music/"}));

TEST(ResolvePathBase, AddsTheMissingSlashToBaseFolderAndKeepsIt)
{
    TPlaylist list;
    list.BaseFolder = "/music";
    // Without the added slash the result would be "/musicsong.mp3". ResolvePath stores the
    // completed folder back, so the call changes the list object as well as returning a path.
    EXPECT_EQ(list.ResolvePath("song.mp3"), "/music/song.mp3");
    EXPECT_EQ(list.BaseFolder, "/music/");
}

}  // namespace
