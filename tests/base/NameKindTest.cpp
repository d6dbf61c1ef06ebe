#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "base/NameKind.h"

namespace {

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
