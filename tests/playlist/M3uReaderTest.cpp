#include <gtest/gtest.h>

#include "PlaylistFixture.h"

namespace {

using M3uReader = PlaylistFixture;

TEST_F(M3uReader, TakesNothingFromExtendedInformationLines)
{
    const QString m3u = writeList("a.m3u", "#EXTM3U\n#EXTINF:245,Artist - Other Title\nsong.mp3\n");
    EXPECT_TRUE(FList.LoadM3U(m3u));
    EXPECT_EQ(FList.Files, QStringList{at("lists/song.mp3")});
    EXPECT_EQ(FList.Titles, QStringList{"song"});
    EXPECT_EQ(FList.Lengths, QStringList{"0"});
}

TEST_F(M3uReader, TrimsLinesResolvesThemAndDropsWhatDoesNotExist)
{
    const std::string dir = FDir.path().string();
    const QString m3u = writeList("a.m3u", "  song.mp3  \n"
                                           "\n"
                                           "   # indented comment\n"
                                           "sub\\a.mp3\n"
                                           "gone.mp3\n"
                                           "folder.mp3\n"
                                           "\t" + dir + "/other/x.mp3\x01\n"
                                           "a.b.mp3\n"
                                           "  http://server/live  \n"
                                           "https://server/dir/tune.ogg\n"
                                           "ftp://files.server\n"
                                           "\\\\server\\share\\x.mp3\n"
                                           + std::string("song.mp3\0x\n", 11));  // no name holds a NUL
    EXPECT_TRUE(FList.LoadM3U(m3u));
    EXPECT_EQ(FList.Files, (QStringList{at("lists/song.mp3"), at("lists/sub/a.mp3"), at("other/x.mp3"),
                                        at("lists/a.b.mp3"), "http://server/live",
                                        "https://server/dir/tune.ogg", "ftp://files.server"}));
    EXPECT_EQ(FList.Titles, (QStringList{"song", "a", "x", "a.b", "live", "tune", "files"}));
    EXPECT_EQ(FList.Lengths, QStringList(7, "0"));
}

TEST_F(M3uReader, ReadsAnyLineEnds)
{
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const std::string e = end;
        TPlaylist list;
        EXPECT_TRUE(list.LoadM3U(writeList("a.m3u", "#EXTM3U" + e + "song.mp3" + e + "a.b.mp3")));
        EXPECT_EQ(list.Files, (QStringList{at("lists/song.mp3"), at("lists/a.b.mp3")}))
            << "line end of " << e.size() << " byte(s) starting " << int(e[0]);
    }
}

struct EncodingCase {
    const char* label;
    std::string bytes;
    friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }
};

class M3uEncoding : public PlaylistFixture, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(M3uEncoding, ReadsJapaneseNames)
{
    EXPECT_TRUE(FList.LoadM3U(writeList("jp.m3u8", GetParam().bytes)));
    EXPECT_EQ(FList.Files, (QStringList{at("lists/曲.mp3"), at("lists/ソング.mp3")})) << GetParam().label;
    EXPECT_EQ(FList.Titles, (QStringList{QString::fromUtf8("曲"), QString::fromUtf8("ソング")}))
        << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, M3uEncoding,
    ::testing::Values(
        EncodingCase{"utf-8", "\xE6\x9B\xB2.mp3\n\xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0.mp3\n"},
        EncodingCase{"utf-8 with BOM",
                     "\xEF\xBB\xBF\xE6\x9B\xB2.mp3\n\xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0.mp3\n"},
        // The second byte of ソ is 0x5C: it must not be taken as a folder separator.
        EncodingCase{"cp932", "#EXTINF:1,\x93\xFA\r\n\x8B\xC8.mp3\r\n\x83\x5C\x83\x93\x83\x4F.mp3\r\n"}));

TEST_F(M3uReader, AppendsToTheEntriesAlreadyInTheList)
{
    FList.Add("/first.mp3", "first");
    EXPECT_TRUE(FList.LoadM3U(writeList("a.m3u", "song.mp3\n")));
    EXPECT_EQ(FList.Files, (QStringList{"/first.mp3", at("lists/song.mp3")}));
    EXPECT_EQ(FList.BaseFolder, at("lists/"));
}

TEST_F(M3uReader, AFileThatCannotBeReadGivesFalseWithNothingAppended)
{
    EXPECT_FALSE(FList.LoadM3U(at("lists/none.m3u")));
    EXPECT_FALSE(FList.LoadM3U(at("lists/sub")));
    EXPECT_EQ(FList.Count(), 0);
}

TEST_F(M3uReader, BinaryGarbageAddsOnlyLinesNamingRealFiles)
{
    std::string bytes;
    for (int i = 0; i < 50000; ++i)
        bytes.push_back(char((i * 7919) & 0xff));
    bytes += "\nsong.mp3\n";
    EXPECT_TRUE(FList.LoadM3U(writeList("bad.m3u", bytes)));
    EXPECT_EQ(FList.Files, QStringList{at("lists/song.mp3")});
}

// Relative entries of a downloaded list resolve as links on its page.
struct LinkEntryCase {
    const char* entry;
    const char* file;  // empty: dropped
};

std::ostream& operator<<(std::ostream& os, const LinkEntryCase& c)
{
    return os << c.entry;
}

class DownloadedM3u : public ::testing::TestWithParam<LinkEntryCase> {};

TEST_P(DownloadedM3u, ResolvesAgainstTheAddress)
{
    TPlaylist list;
    ASSERT_TRUE(list.ReadM3U(QByteArray("#EXTM3U\n") + GetParam().entry + "\n",
                             QStringLiteral("http://h/radio/list.m3u?id=7")));
    const QStringList expected = *GetParam().file ? QStringList{QString::fromUtf8(GetParam().file)} : QStringList{};
    EXPECT_EQ(list.Files, expected) << "entry " << GetParam().entry;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DownloadedM3u,
    ::testing::Values(LinkEntryCase{"a.mp3", "http://h/radio/a.mp3"},
                      LinkEntryCase{"../top.mp3", "http://h/top.mp3"},
                      LinkEntryCase{"sub\\b.mp3", "http://h/radio/sub/b.mp3"},
                      LinkEntryCase{"my song.mp3", "http://h/radio/my%20song.mp3"},
                      LinkEntryCase{"//cdn.example/s.mp3", "http://cdn.example/s.mp3"},
                      LinkEntryCase{"https://other.example/x.ogg", "https://other.example/x.ogg"},
                      LinkEntryCase{"ftp://other.example/y.mp3", "ftp://other.example/y.mp3"},
                      LinkEntryCase{"/no/such/file.mp3", ""},
                      LinkEntryCase{"mailto:x@example.org", ""}));

}  // namespace
