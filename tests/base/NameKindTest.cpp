#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "QtPrinters.h"
#include "TestFiles.h"
#include "base/NameKind.h"

// Found by argument-dependent lookup, so it lives beside the enum.
void PrintTo(NameKind kind, std::ostream* os)
{
    static const char* const names[] = {"CdAddress",    "StationLink", "InternetAddress", "LocalFile",
                                        "PlaylistFile", "Folder",      "Drive",           "Unknown"};
    *os << names[int(kind)];
}

namespace {

// A disk of a drive, a folder and a folder named as a playlist; it notes
// whether it was asked.
bool gDiskAsked = false;

PathType fakeDisk(const QString& path)
{
    gDiskAsked = true;
    if (path == u"/dev/sr0")
        return PathType::BlockDevice;
    if (path == u"/music" || path == u"/music/dir.pls")
        return PathType::Folder;
    return PathType::Other;
}

struct KindCase {
    const char* name;
    NameKind kind;
    bool asksDisk;
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }
};

class NameKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(NameKinds, TellTheKindAskingTheDiskOnlyWhereTheTextCannot)
{
    const KindCase& c = GetParam();
    gDiskAsked = false;
    EXPECT_EQ(ClassifyName(QString::fromUtf8(c.name), fakeDisk), c.kind) << '"' << c.name << '"';
    EXPECT_EQ(gDiskAsked, c.asksDisk) << '"' << c.name << '"';
    gDiskAsked = false;
    const NameKind textOnly = ClassifyName(QString::fromUtf8(c.name));
    EXPECT_FALSE(gDiskAsked);
    if (!c.asksDisk) {
        EXPECT_EQ(textOnly, c.kind) << '"' << c.name << '"';
    }
}

using K = NameKind;

INSTANTIATE_TEST_SUITE_P(Addresses, NameKinds,
                         ::testing::Values(KindCase{"cdda://sr0/3", K::CdAddress, false},
                                           KindCase{" CDDA://", K::CdAddress, false},
                                           KindCase{"cdda://sr0/x.pls", K::CdAddress, false},
                                           KindCase{"http://radio.example/live", K::InternetAddress, false},
                                           KindCase{"\tHTTPS://radio.example/a.mp3", K::InternetAddress, false},
                                           KindCase{"ftp://files.example/tune.wav", K::InternetAddress, false},
                                           // No address without "//": a local name.
                                           KindCase{"http:list.pls", K::PlaylistFile, false},
                                           KindCase{"mms://host/clip", K::Unknown, false}));

// An address whose path, before any query or fragment, ends in .pls, .m3u
// or .m3u8 in any letter case.
INSTANTIATE_TEST_SUITE_P(StationLinks, NameKinds,
                         ::testing::Values(KindCase{"http://h/radio/list.pls", K::StationLink, false},
                                           KindCase{"HTTPS://h/a.M3U", K::StationLink, false},
                                           KindCase{"ftp://h/a.m3u8", K::StationLink, false},
                                           KindCase{"http://h/tune.pls?id=3#top", K::StationLink, false},
                                           KindCase{"http://h/a.m3u#x.mp3", K::StationLink, false},
                                           KindCase{" http://h/live.m3u8\r\n", K::StationLink, false},
                                           KindCase{"http://h/get?list.pls", K::InternetAddress, false},
                                           KindCase{"http://radio.pls", K::InternetAddress, false},
                                           KindCase{"http://h/a.mp3", K::InternetAddress, false},
                                           KindCase{"http://h/list.pls/", K::InternetAddress, false}));

INSTANTIATE_TEST_SUITE_P(
    LocalNames, NameKinds,
    ::testing::Values(KindCase{"/music/Song.MP3", K::LocalFile, false}, KindCase{"song.mpga", K::LocalFile, false},
                      KindCase{"/dev/sr0.wav", K::LocalFile, false},
                      // A file name may end with a blank: it is read as given.
                      KindCase{"/music/song.mp3 ", K::Unknown, true},
                      KindCase{"/music/list.pls", K::PlaylistFile, true}, KindCase{"list.M3U8", K::PlaylistFile, false},
                      KindCase{"/music", K::Folder, true}, KindCase{"/music/dir.pls", K::Folder, true},
                      KindCase{"/dev/sr0", K::Drive, true},
                      // Only an absolute path is looked up.
                      KindCase{"sr0", K::Unknown, false}, KindCase{"/music/notes.txt", K::Unknown, true},
                      KindCase{"", K::Unknown, false}));

// Without the disk a drive or folder reads as its name says.
TEST(NameKindText, WithoutALookupOnlyTheTextCounts)
{
    EXPECT_EQ(ClassifyName("/dev/sr0"), NameKind::Unknown);
    EXPECT_EQ(ClassifyName("/music/dir.pls"), NameKind::PlaylistFile);
}

TEST(NameKindOnDisk, TellsFoldersAndDrives)
{
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir.file("dir.m3u"));
    testing_support::writeFile(dir.file("list.pls"), "[playlist]\n");
    EXPECT_EQ(ClassifyName(QString::fromStdString(dir.file("dir.m3u")), LookUpPath), NameKind::Folder);
    EXPECT_EQ(ClassifyName(QString::fromStdString(dir.file("list.pls")), LookUpPath), NameKind::PlaylistFile);
    EXPECT_EQ(ClassifyName(QString::fromStdString(dir.file("gone.pls")), LookUpPath), NameKind::PlaylistFile);
    EXPECT_EQ(LookUpPath("/dev/null"), PathType::Other);
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/dev")) {
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            EXPECT_EQ(ClassifyName(QString::fromStdString(entry.path().string()), LookUpPath), NameKind::Drive)
                << entry.path();
            return;
        }
    }
}

struct AddressCase {
    const char* text;
    bool internet;
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class InternetAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(InternetAddress, RecognisesHttpHttpsAndFtp)
{
    EXPECT_EQ(IsInternetAddress(QString::fromUtf8(GetParam().text)), GetParam().internet) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, InternetAddress,
                         ::testing::Values(AddressCase{"http://server/live", true},
                                           AddressCase{"HTTPS://server/", true}, AddressCase{"Ftp://files/a.mp3", true},
                                           AddressCase{" \thttp://x", true}, AddressCase{"http:/x", false},
                                           AddressCase{"http:x", false}, AddressCase{"file:///music/a.mp3", false},
                                           AddressCase{"/http://x", false}, AddressCase{"mms://x", false},
                                           AddressCase{"", false}));

struct TitleCase {
    const char* path;
    const char* title;
    friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }
};

class TitleFromPathRule : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromPathRule, GivesDisplayTitle)
{
    EXPECT_EQ(TitleFromPath(QString::fromUtf8(GetParam().path)), QString::fromUtf8(GetParam().title))
        << "path: " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(LocalPaths, TitleFromPathRule,
                         ::testing::Values(TitleCase{"/music/Song.mp3", "Song"}, TitleCase{"/a.b.mp3", "a.b"},
                                           TitleCase{"/music/README", "README"}, TitleCase{"Song", "Song"},
                                           TitleCase{"/music/dir.d/file", "file"}, TitleCase{"/music/a:b.mp3", "a:b"},
                                           TitleCase{"/music/a\\b.mp3", "a\\b"},
                                           TitleCase{"/音楽/ソング.mp3", "ソング"}, TitleCase{"/music/folder/", ""},
                                           TitleCase{"", ""}, TitleCase{"mms://host/clip.asf", "clip"}));

INSTANTIATE_TEST_SUITE_P(
    Addresses, TitleFromPathRule,
    ::testing::Values(TitleCase{"http://server/dir/tune.ogg", "tune"}, TitleCase{"http://server:8000/", ""},
                      TitleCase{"http://server:8000", "server:8000"}, TitleCase{"ftp://files.server", "files"},
                      TitleCase{"https://server/dir/tune.ogg", "tune"}, TitleCase{"HTTP://SERVER/Live", "Live"},
                      TitleCase{"http://server/live", "live"}, TitleCase{"  http://server/a.b.mp3", "a.b"},
                      TitleCase{"http://radio.example.com:8000", "radio.example.com:8000"},
                      // "http:" alone marks an address; the text behind the last '/' counts.
                      TitleCase{"http:tune.mp3", "http:tune"},
                      // A password in an address never shows in its title.
                      TitleCase{"ftp://user:pass@files.server", "files"},
                      TitleCase{"ftp://user:p%40ss@host:2121", "host:2121"},
                      TitleCase{"ftp://user:pass@host/dir/tune.mp3", "tune"},
                      TitleCase{"http://server/me@home.mp3", "me@home"}));

// A CD track's address is titled by its number; the WAV files a desktop
// file system shows for a disc by their names, as any file.
INSTANTIATE_TEST_SUITE_P(CdTracks, TitleFromPathRule,
                         ::testing::Values(TitleCase{"cdda://sr0/3", "Track 03"},
                                           TitleCase{"CDDA:///dev/sr1/12", "Track 12"},
                                           TitleCase{"cdda:///home/me/disc.cue/1", "Track 01"},
                                           TitleCase{"/run/user/1000/gvfs/cdda:host=sr0/Track 3.wav", "Track 3"},
                                           TitleCase{"cdda:host=sr0/Track 3.wav", "Track 3"}));

}  // namespace

namespace {

// The further formats are tracks only when asked for; the described
// extensions are tracks either way, and nothing else becomes one.
struct FormatsCase {
    const char* name;
    NameKind described;
    NameKind more;
    const char* format;  // MoreFormatsName
    friend void PrintTo(const FormatsCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }
};

class TrackFormatsKinds : public ::testing::TestWithParam<FormatsCase> {};

TEST_P(TrackFormatsKinds, JoinTheTracksOnlyWithMoreFormats)
{
    const FormatsCase& c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(ClassifyName(name, fakeDisk), c.described) << c.name;
    EXPECT_EQ(ClassifyName(name, fakeDisk, TrackFormats::More), c.more) << c.name;
    EXPECT_EQ(HasTrackExtension(name, TrackFormats::More), *c.format != 0 || c.described == K::LocalFile) << c.name;
    EXPECT_EQ(MoreFormatsName(name), QString::fromUtf8(c.format)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, TrackFormatsKinds,
    ::testing::Values(FormatsCase{"/music/a.flac", K::Unknown, K::LocalFile, "FLAC"},
                      FormatsCase{"/music/a.FLAC", K::Unknown, K::LocalFile, "FLAC"},
                      FormatsCase{"b.Opus", K::Unknown, K::LocalFile, "Opus"},
                      FormatsCase{"/music/c.oga", K::Unknown, K::LocalFile, "Ogg"},
                      FormatsCase{"/music/d.m4a", K::Unknown, K::LocalFile, "M4A"},
                      FormatsCase{"/music/e.MP4", K::Unknown, K::LocalFile, "MP4"},
                      FormatsCase{"/music/f.aac", K::Unknown, K::LocalFile, "AAC"},
                      FormatsCase{"/music/g.wv", K::Unknown, K::LocalFile, "WavPack"},
                      FormatsCase{"/music/h.ape", K::Unknown, K::LocalFile, "Monkey's Audio"},
                      FormatsCase{"/music/i.mpc", K::Unknown, K::LocalFile, "Musepack"},
                      FormatsCase{"/music/j.aif", K::Unknown, K::LocalFile, "AIFF"},
                      FormatsCase{"/music/k.AIFF", K::Unknown, K::LocalFile, "AIFF"},
                      FormatsCase{"/music/l.aifc", K::Unknown, K::LocalFile, "AIFF"},
                      // The described ones stay tracks, and others stay out.
                      FormatsCase{"/music/m.mp3", K::LocalFile, K::LocalFile, ""},
                      FormatsCase{"/music/n.xm", K::LocalFile, K::LocalFile, ""},
                      FormatsCase{"/music/notes.txt", K::Unknown, K::Unknown, ""},
                      FormatsCase{"/music/flac", K::Unknown, K::Unknown, ""},
                      FormatsCase{"/music/o.flac ", K::Unknown, K::Unknown, ""},
                      FormatsCase{"/music/p.flac.txt", K::Unknown, K::Unknown, ""},
                      FormatsCase{"/music/.flac", K::Unknown, K::LocalFile, "FLAC"},
                      // Addresses and playlists are what they were.
                      FormatsCase{"http://h/live.flac", K::InternetAddress, K::InternetAddress, "FLAC"},
                      FormatsCase{"/music/list.pls", K::PlaylistFile, K::PlaylistFile, ""},
                      FormatsCase{"/music", K::Folder, K::Folder, ""}));

}  // namespace
