#include <gtest/gtest.h>

#include "base/PathRules.h"
#include "QtPrinters.h"

namespace {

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

INSTANTIATE_TEST_SUITE_P(
    LocalPaths, TitleFromPathRule,
    ::testing::Values(TitleCase{"/music/Song.mp3", "Song"}, TitleCase{"/a.b.mp3", "a.b"},
                      TitleCase{"/music/README", "README"}, TitleCase{"Song", "Song"},
                      TitleCase{"/music/dir.d/file", "file"}, TitleCase{"/music/a:b.mp3", "a:b"},
                      TitleCase{"/music/a\\b.mp3", "a\\b"},
                      TitleCase{"/音楽/ソング.mp3", "ソング"}, TitleCase{"/music/folder/", ""},
                      TitleCase{"", ""}, TitleCase{"mms://host/clip.asf", "clip"}));

INSTANTIATE_TEST_SUITE_P(
    Addresses, TitleFromPathRule,
    ::testing::Values(TitleCase{"http://server/dir/tune.ogg", "tune"},
                      TitleCase{"http://server:8000/", ""},
                      TitleCase{"http://server:8000", "server:8000"},
                      TitleCase{"ftp://files.server", "files"},
                      TitleCase{"https://server/dir/tune.ogg", "tune"},
                      TitleCase{"HTTP://SERVER/Live", "Live"}, TitleCase{"http://server/live", "live"},
                      TitleCase{"  http://server/a.b.mp3", "a.b"},
                      TitleCase{"http://radio.example.com:8000", "radio.example.com:8000"},
                      // "http:" alone marks an address; the text behind the last '/' counts.
                      TitleCase{"http:tune.mp3", "http:tune"},
                      // A password in an address never shows in its title.
                      TitleCase{"ftp://user:pass@files.server", "files"},
                      TitleCase{"ftp://user:p%40ss@host:2121", "host:2121"},
                      TitleCase{"ftp://user:pass@host/dir/tune.mp3", "tune"},
                      TitleCase{"http://server/me@home.mp3", "me@home"}));

struct PartsCase {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
    const char* withoutExt;
    friend void PrintTo(const PartsCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }
};

class PathParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PathParts, SplitAtLastSlashAndDot)
{
    const PartsCase& c = GetParam();
    const QString path = QString::fromUtf8(c.path);
    EXPECT_EQ(ExtractFilePath(path), QString::fromUtf8(c.folder)) << c.path;
    EXPECT_EQ(ExtractFileName(path), QString::fromUtf8(c.name)) << c.path;
    EXPECT_EQ(ExtractFileExt(path), QString::fromUtf8(c.ext)) << c.path;
    EXPECT_EQ(RemoveFileExt(path), QString::fromUtf8(c.withoutExt)) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathParts,
    ::testing::Values(PartsCase{"/music/Song.mp3", "/music/", "Song.mp3", ".mp3", "/music/Song"},
                      PartsCase{"/music/a.b.MP3", "/music/", "a.b.MP3", ".MP3", "/music/a.b"},
                      PartsCase{"/music/dir.d/file", "/music/dir.d/", "file", "", "/music/dir.d/file"},
                      PartsCase{"song", "", "song", "", "song"},
                      PartsCase{"tune.mpga", "", "tune.mpga", ".mpga", "tune"},
                      PartsCase{"/", "/", "", "", "/"},
                      PartsCase{"/music/", "/music/", "", "", "/music/"},
                      PartsCase{"C:\\Music\\a.mp3", "", "C:\\Music\\a.mp3", ".mp3", "C:\\Music\\a"},
                      PartsCase{"/曲/テスト.ogg", "/曲/", "テスト.ogg", ".ogg", "/曲/テスト"},
                      PartsCase{"", "", "", "", ""}));

TEST(UpperCaseAscii, ChangesOnlyAToZ)
{
    EXPECT_EQ(UpperCaseAscii(QString::fromUtf8("abz.Mp3 äöüß ｍ")), QString::fromUtf8("ABZ.MP3 äöüß ｍ"));
}

struct TrimCase {
    const char* text;
    const char* trimmed;
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class TrimControlRule : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimControlRule, RemovesCodesUpTo32AtBothEnds)
{
    EXPECT_EQ(TrimControl(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().trimmed));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TrimControlRule,
    ::testing::Values(TrimCase{"  song.mp3  ", "song.mp3"}, TrimCase{"\t\r\n\x01x\x1f ", "x"},
                      TrimCase{"a b", "a b"}, TrimCase{" \x7f ", "\x7f"},
                      // An ideographic space is text, not a control character.
                      TrimCase{"\u3000x\u3000", "\u3000x\u3000"}, TrimCase{" \t ", ""},
                      TrimCase{"", ""}));

struct AddressCase {
    const char* text;
    bool internet;
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class InternetAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(InternetAddress, RecognisesHttpHttpsAndFtp)
{
    EXPECT_EQ(IsInternetAddress(QString::fromUtf8(GetParam().text)), GetParam().internet)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InternetAddress,
    ::testing::Values(AddressCase{"http://server/live", true}, AddressCase{"HTTPS://server/", true},
                      AddressCase{"Ftp://files/a.mp3", true}, AddressCase{" \thttp://x", true},
                      AddressCase{"http:/x", false}, AddressCase{"http:x", false},
                      AddressCase{"file:///music/a.mp3", false}, AddressCase{"/http://x", false},
                      AddressCase{"mms://x", false}, AddressCase{"", false}));

}  // namespace
