/*
 * Checks how TPlaylist reads PLS lists, mostly from files written into the fixture's "lists"
 * folder and in a few tests from bytes that came with an address. The reader takes numbered File,
 * Title and Length keys from the [playlist] section, up to NumberOfEntries, and appends an entry
 * for each File value that resolves to an existing file or an accepted address. Many tests load a
 * list with odd keys, values or encodings and compare the three parallel lists, where a dropped
 * entry must leave no title or length behind.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "PlaylistFixture.h"

namespace {

using PlsReader = PlaylistFixture;

TEST_F(PlsReader, SkipsNumbersWithoutAFileKey)
{
    // NumberOfEntries bounds the key numbers and is not a promise of how many entries result: 3
    // gives two here. Title2 and Length2 have no File2 and must not slide onto the entry after
    // them.
    const QString pls = writeList("a.pls", "[playlist]\nNumberOfEntries=3\n"
                                           "File1=song.mp3\nTitle1=One\nLength1=61\n"
                                           "Title2=Two\nLength2=62\n"
                                           "File3=sub/a.mp3\nTitle3=Three\nLength3=63\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    EXPECT_EQ(FList.Files, (QStringList{at("lists/song.mp3"), at("lists/sub/a.mp3")}));
    EXPECT_EQ(FList.Titles, (QStringList{"One", "Three"}));
    EXPECT_EQ(FList.Lengths, (QStringList{"61", "63"}));
    EXPECT_EQ(FList.BaseFolder, at("lists/"));
}

struct EntryCase {
    const char* label;
    std::string file;      // value of File1, ${DIR} standing for the temporary folder
    const char* resolved;  // expected path below the temporary folder, or an address, or "" when dropped
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }
};

class PlsEntry : public PlaylistFixture, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(PlsEntry, ResolvesOrDropsTheEntry)
{
    const EntryCase& c = GetParam();
    std::string file = c.file;
    // The placeholder is optional here, so its absence is checked before the 6 characters are
    // replaced.
    if (const auto pos = file.find("${DIR}"); pos != std::string::npos)
        file.replace(pos, 6, FDir.path().string());
    const QString pls = writeList("a.pls", "[playlist]\nFile1=" + file + "\nNumberOfEntries=1\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    const QString resolved = QString::fromUtf8(c.resolved);
    if (resolved.isEmpty()) {
        EXPECT_EQ(FList.Count(), 0) << c.label;
    } else {
        // Values with a scheme, cdda included, are compared as they stand; the rest are paths
        // below the temporary folder.
        const QString expected = resolved.contains(u"://") ? resolved : at(c.resolved);
        EXPECT_EQ(FList.Files, QStringList{expected}) << c.label;
    }
    // Checked for dropped entries too: a title or length kept without its file would shift those
    // of every later entry.
    EXPECT_EQ(FList.Titles.size(), FList.Files.size());
    EXPECT_EQ(FList.Lengths.size(), FList.Files.size());
}

// The ".." in "up and over" stays in the result, as the path is not normalised. The drive path is
// no absolute path on this system and names no file, so it is dropped. Addresses keep their
// spelling, capitals in the scheme included.
INSTANTIATE_TEST_SUITE_P(
    Entries, PlsEntry,
    ::testing::Values(EntryCase{"relative", "song.mp3", "lists/song.mp3"},
                      EntryCase{"relative with folder", "sub/a.mp3", "lists/sub/a.mp3"},
                      EntryCase{"backslashes", "sub\\a.mp3", "lists/sub/a.mp3"},
                      EntryCase{"up and over", "..\\other\\x.mp3", "lists/../other/x.mp3"},
                      EntryCase{"absolute", "${DIR}/other/x.mp3", "other/x.mp3"},
                      EntryCase{"blanks around", "   song.mp3\t", "lists/song.mp3"},
                      EntryCase{"missing file", "gone.mp3", ""}, EntryCase{"folder", "folder.mp3", ""},
                      EntryCase{"empty", "", ""}, EntryCase{"http", "http://server/live", "http://server/live"},
                      EntryCase{"https", "HTTPS://server/a.ogg", "HTTPS://server/a.ogg"},
                      EntryCase{"ftp", "ftp://files/x.mp3", "ftp://files/x.mp3"},
                      EntryCase{"drive of another system", "C:\\Music\\x.mp3", ""},
                      // A CD track is kept as written, its disc in the drive or not.
                      EntryCase{"cd track", " cdda://sr0/3 ", "cdda://sr0/3"},
                      EntryCase{"cd image track", "cdda:///nowhere/disc.cue/2", "cdda:///nowhere/disc.cue/2"}));

// A list from a server names no CD of this machine, as it names no device.
TEST_F(PlsReader, DownloadedListNamesNoCd)
{
    // The first value is one that a list on disk keeps. Here both cdda entries go, and only File2
    // is left, resolved against the folder of the list's address.
    EXPECT_TRUE(FList.ReadPLS("[playlist]\nFile1=cdda://sr0/3\nFile2=a.mp3\nFile3=cdda:///dev/sr0/1\n"
                              "NumberOfEntries=3\n",
                              "http://server/radio/list.pls"));
    EXPECT_EQ(FList.Files, QStringList{"http://server/radio/a.mp3"});
}

TEST_F(PlsReader, KeepsTitlesAsWrittenAndDerivesMissingOnesOnce)
{
    // A missing Title key and an empty one differ: entries 3 and 4 get a title from their file or
    // address, while "Title6=" stays empty. Written titles must not pass through the file name
    // rule, which would cut "Mr. Jones" to "Mr".
    const QString pls = writeList("a.pls", "[playlist]\nNumberOfEntries=6\n"
                                           "File1=song.mp3\nTitle1=Live: Song\n"
                                           "File2=song.mp3\nTitle2=Mr. Jones\n"
                                           "File3=a.b.mp3\n"
                                           "File4=http://server/live\n"
                                           "File5=http://server/live\nTitle5=Radio\n"
                                           "File6=song.mp3\nTitle6=\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    EXPECT_EQ(FList.Titles, (QStringList{"Live: Song", "Mr. Jones", "a.b", "live", "Radio", ""}));
    EXPECT_EQ(FList.Lengths, (QStringList{"0", "0", "0", "0", "0", "0"}));
}

TEST_F(PlsReader, MatchesSectionAndKeysWithoutRegardToCase)
{
    // The second entry has neither title nor length, so it shows both defaults: the name without
    // its last suffix, and "0".
    const QString pls = writeList("a.pls", "[PlayList]\nnumberofentries=2\nFILE1=song.mp3\n"
                                           "title1=T\nLENGTH1=245\nfile2=a.b.mp3\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    EXPECT_EQ(FList.Files, (QStringList{at("lists/song.mp3"), at("lists/a.b.mp3")}));
    EXPECT_EQ(FList.Titles, (QStringList{"T", "a.b"}));
    EXPECT_EQ(FList.Lengths, (QStringList{"245", "0"}));
}

struct CountCase {
    const char* value;
    int entries;
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }
};

class PlsEntryCount : public PlaylistFixture, public ::testing::WithParamInterface<CountCase> {};

TEST_P(PlsEntryCount, ReadsOnlyUpToNumberOfEntries)
{
    // The file holds three entries whatever the count says, so the result is the smaller of the
    // two numbers.
    const QString pls = writeList("a.pls", std::string("[playlist]\nNumberOfEntries=") + GetParam().value
                                               + "\nFile1=song.mp3\nFile2=a.b.mp3\nFile3=sub/a.mp3\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    EXPECT_EQ(FList.Count(), GetParam().entries) << "NumberOfEntries=" << GetParam().value;
}

// The prefixes 0x and $ are accepted. Text that is not a whole number counts as 0 and is not read
// up to the first bad character: "2.5" gives 0, not 2. A negative count gives no entries either.
INSTANTIATE_TEST_SUITE_P(Counts, PlsEntryCount,
                         ::testing::Values(CountCase{"2", 2}, CountCase{"3", 3}, CountCase{"0x2", 2},
                                           CountCase{"$3", 3}, CountCase{"0", 0}, CountCase{"-4", 0},
                                           CountCase{"two", 0}, CountCase{"", 0}, CountCase{"2.5", 0},
                                           // Far more than the file holds: read at once, not counted up to.
                                           CountCase{"2147483647", 3}, CountCase{"0x7fffffff", 3}));

TEST_F(PlsReader, OrdersEntriesByNumberAndTakesTheFirstOfRepeatedKeys)
{
    // The first of repeated keys wins, regardless of case: the count is 3 and not 1, and File1 is
    // song.mp3, not the missing gone.mp3. The second [playlist] section adds nothing, so File2
    // stays sub/a.mp3 and, with "Later" ignored, gets the derived title "a". Entries come out as
    // 1, 2, 3 although File3 is written first.
    const QString pls = writeList("a.pls", "[playlist]\nNumberOfEntries=3\nnumberofentries=1\n"
                                           "Title3=Third\nFile3=a.b.mp3\n"
                                           "File1=song.mp3\nFILE1=gone.mp3\nTitle1=First\ntitle1=Other\n"
                                           "Length1=10\nLENGTH1=20\n"
                                           "File2=sub/a.mp3\n[playlist]\nFile2=song.mp3\nTitle2=Later\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    EXPECT_EQ(FList.Files, (QStringList{at("lists/song.mp3"), at("lists/sub/a.mp3"), at("lists/a.b.mp3")}));
    EXPECT_EQ(FList.Titles, (QStringList{"First", "a", "Third"}));
    EXPECT_EQ(FList.Lengths, (QStringList{"10", "0", "0"}));
}

TEST_F(PlsReader, CutsValuesAt2047Bytes)
{
    // Both values, 3000 and 2100 bytes, are over the limit. The length comes back as 2047 digits,
    // so it is held as text and never turned into a number, which would overflow.
    const std::string title(3000, 'T');
    const QString pls = writeList("a.pls", "[playlist]\nNumberOfEntries=1\nFile1=song.mp3\nTitle1=" + title
                                               + "\nLength1=" + std::string(2100, '9') + "\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    ASSERT_EQ(FList.Count(), 1);
    EXPECT_EQ(FList.Titles[0], QString(2047, u'T'));
    EXPECT_EQ(FList.Lengths[0], QString(2047, u'9'));
}

TEST_F(PlsReader, ReadsCp932FilesWithJapaneseTitlesAndNames)
{
    // 曲.mp3 and ソング.mp3 in CP932; the second byte of ソ is 0x5C.
    const QString pls = writeList("jp.pls", "[playlist]\r\nNumberOfEntries=2\r\n"
                                            "File1=\x8B\xC8.mp3\r\nTitle1=\x93\xFA\x96\x7B\x8C\xEA\r\n"
                                            "File2=\x83\x5C\x83\x93\x83\x4F.mp3\r\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    EXPECT_EQ(FList.Files, (QStringList{at("lists/曲.mp3"), at("lists/ソング.mp3")}));
    // Title2 is absent, so the second title is derived from the file name after decoding.
    EXPECT_EQ(FList.Titles, (QStringList{QString::fromUtf8("日本語"), QString::fromUtf8("ソング")}));
}

TEST_F(PlsReader, ReadsUtf8WithBomCommentsAndAnyLineEnds)
{
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const std::string e = end;
        TPlaylist list;
        // A byte order mark left in place would hide the section header, and nothing would be
        // read. The line "#File2=gone.mp3" must not count as the first File2, or the first-key
        // rule would pick a missing file and drop the entry.
        const QString pls =
            writeList("a.pls", "\xEF\xBB\xBF[playlist]" + e + "; made by hand" + e + "NumberOfEntries=2" + e
                                   + "File1=\xE6\x9B\xB2.mp3" + e + "#File2=gone.mp3" + e + "File2=song.mp3" + e);
        EXPECT_TRUE(list.LoadPLS(pls));
        EXPECT_EQ(list.Files, (QStringList{at("lists/曲.mp3"), at("lists/song.mp3")}))
            << "line end of " << e.size() << " byte(s) starting " << int(e[0]);
        EXPECT_EQ(list.Titles, (QStringList{QString::fromUtf8("曲"), "song"}));
    }
}

TEST_F(PlsReader, AppendsToTheEntriesAlreadyInTheList)
{
    FList.Add("/first.mp3", "first");
    // The count covers the keys of this file only; the entry already in the list does not use it
    // up.
    const QString pls = writeList("a.pls", "[playlist]\nNumberOfEntries=1\nFile1=song.mp3\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    EXPECT_EQ(FList.Files, (QStringList{"/first.mp3", at("lists/song.mp3")}));
}

TEST_F(PlsReader, IgnoresOtherSectionsAndKeys)
{
    // Reading the first section would give a.b.mp3 instead of song.mp3. "File01" is not another
    // spelling of File1, and File2 lies beyond the count of 1.
    const QString pls = writeList("a.pls", "[other]\nNumberOfEntries=1\nFile1=a.b.mp3\n"
                                           "[playlist]\nNumberOfEntries=1\nFile1=song.mp3\nFile01=x\n"
                                           "Version=2\nFile2=a.b.mp3\n");
    EXPECT_TRUE(FList.LoadPLS(pls));
    EXPECT_EQ(FList.Files, QStringList{at("lists/song.mp3")});
}

TEST_F(PlsReader, AMissingFileReadsAsEmpty)
{
    // Unlike LoadM3U, a missing file is a success with no entries, and BaseFolder is still set to
    // the folder it would be in.
    EXPECT_TRUE(FList.LoadPLS(at("lists/none.pls")));
    EXPECT_EQ(FList.Count(), 0);
    EXPECT_EQ(FList.BaseFolder, at("lists/"));
}

TEST_F(PlsReader, AFileThatCannotBeReadGivesFalse)
{
    // The path is a folder: it exists but cannot be read as a file, which is what separates this
    // failure from the missing file above.
    EXPECT_FALSE(FList.LoadPLS(at("lists/sub")));
    EXPECT_EQ(FList.Count(), 0);
}

TEST_F(PlsReader, BinaryGarbageAddsNothing)
{
    std::string bytes;
    // Each byte is 17 lower than the one before, modulo 256, so the data holds every byte value
    // but neither a [playlist] header nor a key. Loading still returns true, as the file itself
    // could be read.
    for (int i = 0; i < 50000; ++i)
        bytes.push_back(char((i * 7919) & 0xff));
    EXPECT_TRUE(FList.LoadPLS(writeList("bad.pls", bytes)));
    EXPECT_EQ(FList.Count(), 0);
}

TEST_F(PlsReader, AListNamedByARelativePathResolvesBelowTheCurrentFolder)
{
    writeList("rel.pls", "[playlist]\nNumberOfEntries=1\nFile1=sub\\a.mp3\n");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(at("")));
    // Read back instead of reusing at(""), since the system may report the folder in another form,
    // for example with symbolic links resolved.
    const QString current = QDir::currentPath();
    // The current folder belongs to the whole process, so the result is stored and the old folder
    // restored before anything is checked; otherwise later tests could start in a temporary folder
    // that is gone.
    const bool read = FList.LoadPLS("lists/rel.pls");
    QDir::setCurrent(before);
    EXPECT_TRUE(read);
    EXPECT_EQ(FList.Files, QStringList{current + "/lists/sub/a.mp3"});
}

TEST_F(PlsReader, DownloadedKeepsTitlesLengthsAndExistingLocalFiles)
{
    // One entry of each kind: a relative name that resolves against the address, an existing local
    // file without a title, an address with an empty title, and a missing local file. The last is
    // dropped although the count of 4 includes it.
    const QByteArray pls =
        "[playlist]\nFile1=a.mp3\nTitle1=Mr. Jones\nLength1=245\nFile2=" + at("lists/song.mp3").toUtf8()
        + "\nFile3=http://x.example/live\nTitle3=\nFile4=" + at("lists/gone.mp3").toUtf8() + "\nNumberOfEntries=4\n";
    ASSERT_TRUE(FList.ReadPLS(pls, QStringLiteral("http://h/radio/list.pls")));
    EXPECT_EQ(FList.Files, QStringList({"http://h/radio/a.mp3", at("lists/song.mp3"), "http://x.example/live"}));
    EXPECT_EQ(FList.Titles, QStringList({"Mr. Jones", "song", ""}));
    EXPECT_EQ(FList.Lengths, QStringList({"245", "0", "0"}));
    // A list read from disk afterwards resolves against its own folder again.
    ASSERT_TRUE(FList.LoadM3U(writeList("after.m3u", "song.mp3\n")));
    // The three downloaded entries are still in the list, so only the last one comes from this
    // load.
    EXPECT_EQ(FList.Files.last(), at("lists/song.mp3"));
}

}  // namespace
