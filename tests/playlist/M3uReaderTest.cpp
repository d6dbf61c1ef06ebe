/*
 * Checks how TPlaylist turns M3U text into entries, read either from a file or from bytes that
 * came with an address. The disk tests write a list into the fixture's "lists" folder, load it and
 * compare Files, Titles and Lengths, which run in parallel. A local entry is kept only if it names
 * an existing file, so the expected results depend on the track files that SetUp creates. The
 * file: URI tests put the same entry through the PLS reader too, because both readers must agree
 * on it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "PlaylistFixture.h"
#include "base/FileNameCodec.h"

namespace {

using M3uReader = PlaylistFixture;

TEST_F(M3uReader, TakesNothingFromExtendedInformationLines)
{
    // ExtInfTitles is not set here, so the information line counts as a comment: the title comes
    // from the file name and the length stays "0" instead of 245.
    const QString m3u = writeList("a.m3u", "#EXTM3U\n#EXTINF:245,Artist - Other Title\nsong.mp3\n");
    EXPECT_TRUE(FList.LoadM3U(m3u));
    EXPECT_EQ(FList.Files, QStringList{at("lists/song.mp3")});
    EXPECT_EQ(FList.Titles, QStringList{"song"});
    EXPECT_EQ(FList.Lengths, QStringList{"0"});
}

TEST_F(M3uReader, TrimsLinesResolvesThemAndDropsWhatDoesNotExist)
{
    const std::string dir = FDir.path().string();
    // Thirteen lines, seven of them kept. folder.mp3 exists but is a directory, so a plain
    // existence check would wrongly keep it. The tab and the \x01 around the absolute path are
    // trimmed like blanks. The share path turns into //server/share/x.mp3, which is no file here.
    // The last line is built with an explicit length of 11 (8 + NUL + x + newline), since the NUL
    // would otherwise end the string early.
    const QString m3u = writeList("a.m3u", "  song.mp3  \n"
                                           "\n"
                                           "   # indented comment\n"
                                           "sub\\a.mp3\n"
                                           "gone.mp3\n"
                                           "folder.mp3\n"
                                           "\t" + dir
                                               + "/other/x.mp3\x01\n"
                                                 "a.b.mp3\n"
                                                 "  http://server/live  \n"
                                                 "https://server/dir/tune.ogg\n"
                                                 "ftp://files.server\n"
                                                 "\\\\server\\share\\x.mp3\n"
                                               + std::string("song.mp3\0x\n", 11));  // no name holds a NUL
    EXPECT_TRUE(FList.LoadM3U(m3u));
    EXPECT_EQ(FList.Files,
              (QStringList{at("lists/song.mp3"), at("lists/sub/a.mp3"), at("other/x.mp3"), at("lists/a.b.mp3"),
                           "http://server/live", "https://server/dir/tune.ogg", "ftp://files.server"}));
    // Only the last suffix is cut, so a.b.mp3 gives "a.b". The same rule applied to an address
    // with nothing after the host turns files.server into "files".
    EXPECT_EQ(FList.Titles, (QStringList{"song", "a", "x", "a.b", "live", "tune", "files"}));
    EXPECT_EQ(FList.Lengths, QStringList(7, "0"));
}

TEST_F(M3uReader, ReadsAnyLineEnds)
{
    // Loading appends, so each pass needs its own list. The last line has no line end and must
    // still be read. If a lone "\r" did not end a line, the whole text would be one comment
    // starting with # and give no entry.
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
    // Lets GoogleTest show the label instead of dumping the bytes of the struct.
    friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }
};

class M3uEncoding : public PlaylistFixture, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(M3uEncoding, ReadsJapaneseNames)
{
    // All encodings are stored under the same .m3u8 name, so the reader has to tell them apart by
    // content and not by the extension.
    EXPECT_TRUE(FList.LoadM3U(writeList("jp.m3u8", GetParam().bytes)));
    EXPECT_EQ(FList.Files, (QStringList{at("lists/曲.mp3"), at("lists/ソング.mp3")})) << GetParam().label;
    EXPECT_EQ(FList.Titles, (QStringList{QString::fromUtf8("曲"), QString::fromUtf8("ソング")})) << GetParam().label;
}

// All three cases spell the same two names, which SetUp created in UTF-8. A byte order mark left
// in place would become part of the first name, and that entry would be dropped as missing.
INSTANTIATE_TEST_SUITE_P(
    Encodings, M3uEncoding,
    ::testing::Values(EncodingCase{"utf-8", "\xE6\x9B\xB2.mp3\n\xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0.mp3\n"},
                      EncodingCase{"utf-8 with BOM",
                                   "\xEF\xBB\xBF\xE6\x9B\xB2.mp3\n\xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0.mp3\n"},
                      // The second byte of ソ is 0x5C: it must not be taken as a folder separator.
                      EncodingCase{"cp932", "#EXTINF:1,\x93\xFA\r\n\x8B\xC8.mp3\r\n\x83\x5C\x83\x93\x83\x4F.mp3\r\n"}));

TEST_F(M3uReader, AppendsToTheEntriesAlreadyInTheList)
{
    // Add takes this path although no such file exists; the check belongs to reading a list, and a
    // later load does not go back over earlier entries.
    FList.Add("/first.mp3", "first");
    EXPECT_TRUE(FList.LoadM3U(writeList("a.m3u", "song.mp3\n")));
    EXPECT_EQ(FList.Files, (QStringList{"/first.mp3", at("lists/song.mp3")}));
    EXPECT_EQ(FList.BaseFolder, at("lists/"));
}

TEST_F(M3uReader, AFileThatCannotBeReadGivesFalseWithNothingAppended)
{
    // A missing file and a folder both fail here. LoadPLS differs: it takes a missing file as an
    // empty list and returns true.
    EXPECT_FALSE(FList.LoadM3U(at("lists/none.m3u")));
    EXPECT_FALSE(FList.LoadM3U(at("lists/sub")));
    EXPECT_EQ(FList.Count(), 0);
}

TEST_F(M3uReader, BinaryGarbageAddsOnlyLinesNamingRealFiles)
{
    std::string bytes;
    // The step is odd modulo 256, so every 256 rounds produce each byte value once, NUL and line
    // ends included. The data is the same on every run, and the largest product, about 396
    // million, fits an int.
    for (int i = 0; i < 50000; ++i)
        bytes.push_back(char((i * 7919) & 0xff));
    // The leading newline closes the last garbage line, so that song.mp3 stands on a line of its
    // own.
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
    // The query belongs to the list and not to its folder: a.mp3 replaces everything after
    // /radio/, "?id=7" included.
    ASSERT_TRUE(list.ReadM3U(QByteArray("#EXTM3U\n") + GetParam().entry + "\n",
                             QStringLiteral("http://h/radio/list.m3u?id=7")));
    // A dropped entry means an empty list, not a list holding one empty string.
    const QStringList expected = *GetParam().file ? QStringList{QString::fromUtf8(GetParam().file)} : QStringList{};
    EXPECT_EQ(list.Files, expected) << "entry " << GetParam().entry;
}

// An entry with two leading slashes takes only the scheme from the list's address. One with a
// single leading slash is a path on this machine, not on the server, and is dropped because no
// such file exists. mailto has a scheme, but not one that names a track.
INSTANTIATE_TEST_SUITE_P(Entries, DownloadedM3u,
                         ::testing::Values(LinkEntryCase{"a.mp3", "http://h/radio/a.mp3"},
                                           LinkEntryCase{"../top.mp3", "http://h/top.mp3"},
                                           LinkEntryCase{"sub\\b.mp3", "http://h/radio/sub/b.mp3"},
                                           LinkEntryCase{"my song.mp3", "http://h/radio/my%20song.mp3"},
                                           LinkEntryCase{"//cdn.example/s.mp3", "http://cdn.example/s.mp3"},
                                           LinkEntryCase{"https://other.example/x.ogg", "https://other.example/x.ogg"},
                                           LinkEntryCase{"ftp://other.example/y.mp3", "ftp://other.example/y.mp3"},
                                           LinkEntryCase{"/no/such/file.mp3", ""},
                                           LinkEntryCase{"mailto:x@example.org", ""}));

// file: URIs, as players on this system write them, name local files in
// M3U, M3U8 and PLS lists alike. "${DIR}" stands for the temporary folder.
struct FileUriCase {
    const char* label;
    std::string uri;
    std::string file;  // below the temporary folder; empty: dropped
    friend void PrintTo(const FileUriCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }
};

class FileUriEntry : public PlaylistFixture, public ::testing::WithParamInterface<FileUriCase> {
protected:
    void SetUp() override
    {
        // The base class must run first: it creates the "lists" folder these extra files go into.
        PlaylistFixture::SetUp();
        for (const char* name : {"lists/A B.mp3", "lists/\xE3\x81\x82.mp3", "lists/J\xFCrgen.mp3", "lists/a\\b.mp3"})
            testing_support::writeFile(FDir.file(name), "");
    }
};

TEST_P(FileUriEntry, IsTheLocalFileItNamesInEveryListKind)
{
    const FileUriCase& c = GetParam();
    std::string uri = c.uri;
    // Each case must contain "${DIR}", which is 6 characters long; without it find gives npos and
    // replace throws.
    uri.replace(uri.find("${DIR}"), 6, FDir.path().string());
    // The expected name is decoded from raw bytes, because at() reads its text as UTF-8 and would
    // not keep the single byte 0xFC.
    const QStringList expected =
        c.file.empty() ? QStringList{} : QStringList{DecodeFileName(QByteArray::fromStdString(bytesAt(c.file)))};
    // The load member pointer lets one loop drive both readers. The .m3u8 variant adds CRLF line
    // ends and an information line before the URI.
    const struct {
        const char* name;
        std::string bytes;
        bool (TPlaylist::*load)(const QString&);
    } kinds[] = {{"a.m3u", "#EXTM3U\n" + uri + "\n", &TPlaylist::LoadM3U},
                 {"a.m3u8", "#EXTM3U\r\n#EXTINF:1,x\r\n" + uri + "\r\n", &TPlaylist::LoadM3U},
                 {"a.pls", "[playlist]\nFile1=" + uri + "\nNumberOfEntries=1\n", &TPlaylist::LoadPLS}};
    for (const auto& kind : kinds) {
        TPlaylist list;
        EXPECT_TRUE((list.*kind.load)(writeList(kind.name, kind.bytes)));
        EXPECT_EQ(list.Files, expected) << c.label << " in " << kind.name;
        // The title must come from the decoded path, so A%20B.mp3 gives "A B" and not "A%20B".
        EXPECT_EQ(list.Titles, expected.isEmpty() ? QStringList{} : QStringList{TPlaylist::TitleFromPath(expected[0])})
            << c.label << " in " << kind.name;
    }
}

// An encoded backslash stays part of the name, whereas a plain one in an ordinary entry separates
// folders. The "another host" case names a path that does exist here, so it is the host alone that
// gets it dropped.
INSTANTIATE_TEST_SUITE_P(
    Uris, FileUriEntry,
    ::testing::Values(FileUriCase{"encoded blank", "file://${DIR}/lists/A%20B.mp3", "lists/A B.mp3"},
                      FileUriCase{"encoded UTF-8", "file://${DIR}/lists/%E3%81%82.mp3", "lists/\xE3\x81\x82.mp3"},
                      FileUriCase{"localhost", "FILE://localhost${DIR}/lists/song.mp3", "lists/song.mp3"},
                      FileUriCase{"byte that is not UTF-8", "file://${DIR}/lists/J%FCrgen.mp3", "lists/J\xFCrgen.mp3"},
                      FileUriCase{"backslash in the name", "file://${DIR}/lists/a%5Cb.mp3", "lists/a\\b.mp3"},
                      FileUriCase{"missing file", "file://${DIR}/lists/gone%20away.mp3", ""},
                      FileUriCase{"folder", "file://${DIR}/lists/sub", ""},
                      FileUriCase{"another host", "file://server${DIR}/lists/song.mp3", ""}));

// A downloaded list names local files by a file: URI as by an absolute path:
// only existing ones, and nothing more than its path could name.
TEST_F(M3uReader, DownloadedListsTakeFileUrisAsTheAbsolutePathsTheyName)
{
    // The slash is exempt from encoding so that the path keeps its separators. It also begins with
    // one, which leaves the host part of the URI empty.
    const QByteArray song = EncodeFileName(at("lists/song.mp3")).toPercentEncoding("/");
    // Of the four lines, the first two name the same existing file and are both kept; the third
    // has a foreign host and the fourth a missing file.
    const QByteArray body = "file://" + song + "\nfile://localhost" + song + "\nfile://server" + song + "\nfile://"
                            + EncodeFileName(at("lists/gone.mp3")) + "\n";
    TPlaylist m3u;
    ASSERT_TRUE(m3u.ReadM3U(body, QStringLiteral("http://h/radio/list.m3u")));
    EXPECT_EQ(m3u.Files, QStringList({at("lists/song.mp3"), at("lists/song.mp3")}));
    TPlaylist pls;
    ASSERT_TRUE(
        pls.ReadPLS("[playlist]\nNumberOfEntries=2\nFile1=file://" + song + "\nFile2=file://server" + song + "\n",
                    QStringLiteral("http://h/radio/list.pls")));
    EXPECT_EQ(pls.Files, QStringList{at("lists/song.mp3")});
}

}  // namespace
