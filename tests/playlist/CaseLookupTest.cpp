/*
 * Checks how playlist entries that differ from the disk in case or slashes are matched to existing
 * files, and when they are dropped. The tests build a folder tree, write a playlist into it, load
 * that with TPlaylist and compare the stored paths with those on disk. The table of cases sends
 * each entry through both the M3U and the PLS loader, which must agree. One test asks
 * ExistingFiles directly, for names that are no UTF-8, and the last fixture tries deep, looping
 * and locked folders. The tree has to be in place before the list is loaded.
 */
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "QtPrinters.h"
#include "TestFiles.h"
#include "base/FileNameCodec.h"
#include "playlist/ExistingFiles.h"
#include "playlist/PlayListClass.h"

namespace {

namespace fs = std::filesystem;

// Makes the things named below root: "a/b.mp3" a file, "a/" a folder,
// "link -> target" a symbolic link.
void make(const fs::path& root, const std::vector<std::string>& things)
{
    for (const std::string& thing : things) {
        // Links are told first, by the arrow, so that their text is not taken for a file name. No
        // text may be empty, as back() below needs a character.
        if (const auto arrow = thing.find(" -> "); arrow != std::string::npos) {
            const fs::path link = root / thing.substr(0, arrow);
            fs::create_directories(link.parent_path());
            // Skips the four characters of the arrow. The target is stored as written, so it is
            // resolved from the link's own folder and need not exist: "SONG.mp3 -> gone.mp3" makes
            // a dangling link.
            fs::create_symlink(thing.substr(arrow + 4), link);
        } else if (thing.back() == '/') {
            fs::create_directories(root / thing);
        } else {
            fs::create_directories((root / thing).parent_path());
            testing_support::writeFile((root / thing).string(), "");
        }
    }
}

struct CaseLookupCase {
    const char* label;
    std::vector<std::string> disk;  // below the playlist's folder
    std::string entry;              // as written in the list
    // Never null, as the test reads its first character to tell a dropped entry from a stored one.
    const char* stored;             // below the playlist's folder; "" when dropped
    // GoogleTest finds this by the argument's type and prints the label for the parameter instead
    // of its raw bytes.
    friend void PrintTo(const CaseLookupCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }
};

class CaseLookup : public ::testing::TestWithParam<CaseLookupCase> {
protected:
    // The tree goes one level below the temporary folder, so that a case with "../other" still
    // stays inside it.
    void SetUp() override { make(FDir.path() / "lists", GetParam().disk); }

    QString inLists(const std::string& relative) const
    {
        // Joined as plain text, so a ".." in the expected path is kept, just as the loader is
        // expected to keep it.
        return QString::fromStdString((FDir.path() / "lists").string() + "/" + relative);
    }
    // What a list of that format holding the one entry stores.
    QStringList storedBy(const std::string& listName, const std::string& bytes) const
    {
        testing_support::writeFile((FDir.path() / "lists" / listName).string(), bytes);
        TPlaylist list;
        const QString name = inLists(listName);
        // Loading must succeed even when the only entry is dropped; a missing track is no failure
        // of the list.
        EXPECT_TRUE(listName.ends_with(".pls") ? list.LoadPLS(name) : list.LoadM3U(name));
        EXPECT_EQ(list.Titles.size(), list.Files.size());
        return list.Files;
    }

    testing_support::TempDir FDir;
};

TEST_P(CaseLookup, StoresTheFileAsTheDiskSpellsIt)
{
    const CaseLookupCase& c = GetParam();
    const QStringList expected = *c.stored ? QStringList{inLists(c.stored)} : QStringList{};
    EXPECT_EQ(storedBy("a.m3u", "#EXTM3U\n" + c.entry + "\n"), expected) << "M3U: " << c.entry;
    EXPECT_EQ(storedBy("a.pls", "[playlist]\nFile1=" + c.entry + "\nNumberOfEntries=1\n"), expected)
        << "PLS: " << c.entry;
}

// Each path part is settled from left to right: an exact name of the right kind wins, otherwise
// the first variant in byte order, where capitals come before small letters, so "SONG.mp3" beats
// "Song.mp3". A choice is not taken back: for "album/y.mp3" the folder ALBUM is picked before
// Album, has no y.mp3, and the entry is dropped. Kind counts too, so a folder named Song.mp3 gives
// way to the file song.mp3. Only ASCII letters fold.
INSTANTIATE_TEST_SUITE_P(
    Entries, CaseLookup,
    ::testing::Values(
        CaseLookupCase{"name in capitals", {"song.mp3"}, "SONG.MP3", "song.mp3"},
        CaseLookupCase{"folders at several levels, backslashes",
                       {"music/artist/album/song.mp3"},
                       "Music\\ARTIST\\album\\Song.Mp3",
                       "music/artist/album/song.mp3"},
        CaseLookupCase{"folders at several levels, slashes",
                       {"music/artist/album/song.mp3"},
                       "MUSIC/artist/Album/song.mp3",
                       "music/artist/album/song.mp3"},
        CaseLookupCase{"exact name wins", {"Song.mp3", "song.mp3"}, "Song.mp3", "Song.mp3"},
        CaseLookupCase{"exact name wins, other one", {"Song.mp3", "song.mp3"}, "song.mp3", "song.mp3"},
        CaseLookupCase{"exact folder wins", {"Music/a.mp3", "music/a.mp3"}, "music\\A.MP3", "music/a.mp3"},
        CaseLookupCase{"exact name wins below a folder in another case",
                       {"music/Song.mp3", "music/song.mp3"},
                       "MUSIC\\song.mp3",
                       "music/song.mp3"},
        CaseLookupCase{"exact folder wins below a folder in another case",
                       {"artist/Music/a.mp3", "artist/music/a.mp3"},
                       "ARTIST/music/a.mp3",
                       "artist/music/a.mp3"},
        CaseLookupCase{
            "variants only: first in byte order", {"song.MP3", "Song.mp3", "SONG.mp3"}, "song.mp3", "SONG.mp3"},
        CaseLookupCase{"folder variants only: first in byte order",
                       {"album/x.mp3", "ALBUM/x.mp3", "Album/x.mp3"},
                       "aLBUM/x.mp3",
                       "ALBUM/x.mp3"},
        CaseLookupCase{"each part decided on its own", {"ALBUM/", "Album/y.mp3"}, "album/y.mp3", ""},
        CaseLookupCase{"a folder is no file", {"Song.mp3/", "song.mp3"}, "Song.mp3", "song.mp3"},
        CaseLookupCase{"a file is no folder", {"Music", "music/a.mp3"}, "Music/a.mp3", "music/a.mp3"},
        CaseLookupCase{"up and over", {"../other/x.mp3"}, "..\\Other\\X.mp3", "../other/x.mp3"},
        CaseLookupCase{"linked folder", {"music/a.mp3", "link -> music"}, "LINK/A.mp3", "link/a.mp3"},
        CaseLookupCase{"dangling link passed over", {"SONG.mp3 -> gone.mp3", "song.mp3"}, "Song.mp3", "song.mp3"},
        CaseLookupCase{"ASCII case only", {"\xC3\x84RGER.mp3"}, "\xC3\xA4rger.mp3", ""},
        CaseLookupCase{"non-ASCII letters exact", {"\xC3\x84RGER.mp3"}, "\xC3\x84rger.MP3", "\xC3\x84RGER.mp3"},
        CaseLookupCase{"missing file stays dropped", {"song.mp3"}, "songs.mp3", ""},
        CaseLookupCase{"missing folder stays dropped", {"music/song.mp3"}, "Musik/song.mp3", ""},
        CaseLookupCase{"trailing slash", {"song.mp3"}, "SONG.mp3/", ""}));

TEST(CaseLookupTitle, DerivesAMissingTitleFromTheNameOnDisk)
{
    testing_support::TempDir dir;
    testing_support::writeFile(dir.file("Track One.mp3"), "");
    testing_support::writeFile(dir.file("a.m3u"), "track one.MP3\n");
    TPlaylist list;
    ASSERT_TRUE(list.LoadM3U(QString::fromStdString(dir.file("a.m3u"))));
    // The list gives no title, so one is made from the matched file, "Track One.mp3", and not from
    // the entry's "track one.MP3".
    EXPECT_EQ(list.Titles, QStringList{"Track One"});
}

TEST(CaseLookupBytes, ComparesNamesThatAreNoUtf8AsBytes)
{
    // Latin-1 names: only the ASCII letters around the accented ones fold.
    testing_support::TempDir dir;
    fs::create_directories(dir.path() / "d\xE9mo");
    testing_support::writeFile(dir.file("d\xE9mo/\xE9t\xE9.mp3"), "");
    // Goes through DecodeFileName, as plain UTF-8 decoding would lose bytes such as E9 that form
    // no valid sequence.
    const auto under = [&](const char* bytes) { return DecodeFileName(QByteArray(dir.file(bytes).c_str())); };
    ExistingFiles existing;
    EXPECT_EQ(existing.findFile(under("D\xE9MO/\xE9T\xE9.MP3")), under("d\xE9mo/\xE9t\xE9.mp3"));
    // C9 and E9 are the capital and small form of one letter in Latin-1, but as bytes above ASCII
    // they must match exactly, so nothing is found.
    EXPECT_EQ(existing.findFile(under("d\xC9mo/\xE9t\xE9.mp3")), QString());
}

// Paths that could make the search long, deep or endless.
class CaseLookupLimits : public ::testing::Test {
protected:
    QStringList load(const std::string& lines)
    {
        testing_support::writeFile(FDir.file("a.m3u"), lines);
        TPlaylist list;
        EXPECT_TRUE(list.LoadM3U(QString::fromStdString(FDir.file("a.m3u"))));
        return list.Files;
    }
    QString at(const std::string& relative) const { return QString::fromStdString(FDir.file(relative)); }
    testing_support::TempDir FDir;
};

TEST_F(CaseLookupLimits, DeepPathsAreFollowedAndOverlongOnesDropped)
{
    std::string real, written, overlong;
    for (int i = 0; i < 1000; ++i) {
        real += "d/";
        // Every even level is written in the wrong case and every odd one as on disk, so 500 of
        // the 1000 levels need a search for a variant.
        written += i % 2 ? "d\\" : "D\\";
    }
    fs::create_directories(FDir.path() / real);
    testing_support::writeFile(FDir.file(real + "song.mp3"), "");
    for (int i = 0; i < 200000; ++i)
        overlong += "A\\";
    // The first and last lines are found. The second lacks its file and the third, at 400,000
    // characters of folders, is longer than a path may be; neither may keep the last line from
    // being resolved.
    EXPECT_EQ(load(written + "SONG.mp3\n" + written + "none.mp3\n" + overlong + "song.mp3\n" + written + "Song.mp3\n"),
              (QStringList{at(real + "song.mp3"), at(real + "song.mp3")}));
}

TEST_F(CaseLookupLimits, SymbolicLinkLoopsEndInNotFound)
{
    // "loop" leads back to its own folder and is a valid way to the song, while "a" and "b" point
    // at each other and never reach anything.
    make(FDir.path(), {"music/song.mp3", "music/loop -> .", "music/a -> b", "music/b -> a"});
    std::string deep = "MUSIC/";
    // A hundred passes through the link are more than the system follows in one path (40 on
    // Linux), so this entry is dropped although each single step exists.
    for (int i = 0; i < 100; ++i)
        deep += "LOOP/";
    EXPECT_EQ(load("Music/Loop/Song.mp3\nmusic/A/song.mp3\nMusic/B/Song.MP3\n" + deep + "song.mp3\n"),
              QStringList{at("music/loop/song.mp3")});
}

TEST_F(CaseLookupLimits, AFolderThatCannotBeListedHoldsNoVariant)
{
    make(FDir.path(), {"locked/song.mp3", "shut/song.mp3"});
    ASSERT_EQ(::chmod((FDir.path() / "locked").c_str(), 0111), 0);  // may be passed, not read
    ASSERT_EQ(::chmod((FDir.path() / "shut").c_str(), 0), 0);
    // Root may read the folder in spite of its rights, and the expectations below would not hold.
    if (::access((FDir.path() / "shut").c_str(), R_OK) == 0)
        GTEST_SKIP() << "running as root: folder rights do not stop us";
    // "Locked" is matched by listing the parent, and song.mp3 is then found by its exact name,
    // which needs no listing. SONG.mp3 would need one, and "shut" may not even be entered, so both
    // are dropped. As an EXPECT, a failure still goes on to restore the rights, which emptying the
    // folders needs.
    EXPECT_EQ(load("Locked/song.mp3\nlocked/SONG.mp3\nShut/song.mp3\n"), QStringList{at("locked/song.mp3")});
    ::chmod((FDir.path() / "locked").c_str(), 0755);
    ::chmod((FDir.path() / "shut").c_str(), 0755);
}

}  // namespace
