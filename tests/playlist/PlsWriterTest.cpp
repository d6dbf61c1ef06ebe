/*
 * Checks what SavePLS puts on disk, byte for byte, and what LoadPLS makes of it afterwards. Tests
 * fill the fixture's FList, save it below the lists folder, then compare the raw file text or load
 * it into a second TPlaylist. Some save over an existing file, to show which parts are replaced
 * and which are kept. The last ones make the write impossible; since SavePLS reports nothing, they
 * judge it by the old content and by folder contents from before and after.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSizeLimit.h"
#include "PlaylistFixture.h"
#include "base/FileNameCodec.h"
#include "base/ProfileFile.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

class PlsWriter : public PlaylistFixture {
protected:
    // Sorted because a directory iterator gives names in no fixed order; two snapshots can then be
    // compared with ==. It does not descend, so a file left inside a subfolder would not show up
    // here.
    std::vector<std::string> listsFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FDir.path() / "lists"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PlsWriter, WritesAnEmptyListAsSectionCountAndVersion)
{
    FList.SavePLS(at("lists/new.pls"));
    EXPECT_EQ(readFile(bytesAt("lists/new.pls")), "[playlist]\nNumberOfEntries=0\nVersion=2\n");
}

TEST_F(PlsWriter, WritesEntriesInOrderThenCountAndVersionAsUtf8)
{
    FList.Add("/music/a.mp3", "Live: Song");
    FList.Add("http://server/live", QString::fromUtf8("日本語"));
    // Indices start at 0 but the keys in the file at 1, so this becomes Length1. The second entry
    // keeps the "0" that Add gave it, seen as Length2=0 below.
    FList.Lengths[0] = "245";
    FList.SavePLS(at("lists/new.pls"));
    EXPECT_EQ(readFile(bytesAt("lists/new.pls")),
              "[playlist]\nFile1=/music/a.mp3\nTitle1=Live: Song\nLength1=245\n"
              "File2=http://server/live\nTitle2=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\nLength2=0\n"
              "NumberOfEntries=2\nVersion=2\n");
}

TEST_F(PlsWriter, ReadsBackWhatItWrote)
{
    FList.Add(at("lists/song.mp3"), "Mr. Jones");
    FList.Add(at("lists/曲.mp3"), QString::fromUtf8("ソング"));
    // The empty title must come back empty, not be replaced by one derived from the address.
    FList.Add("https://server/dir/tune.ogg", "");
    FList.Add(at("lists/sub/a.mp3"), "a.b: c");
    FList.Lengths[0] = "245";
    FList.Lengths[3] = "-1";
    FList.SavePLS(at("lists/round.pls"));

    // Loaded into a fresh list, so the comparisons see only what went through the file.
    TPlaylist again;
    EXPECT_TRUE(again.LoadPLS(at("lists/round.pls")));
    EXPECT_EQ(again.Files, FList.Files);
    EXPECT_EQ(again.Titles, FList.Titles);
    EXPECT_EQ(again.Lengths, FList.Lengths);
}

// Names that valid UTF-8 of ordinary length holds are written as plain
// values, byte for byte as other players write and read them: blanks, '%',
// '#', '=' and Japanese included, and a 2047-byte path.
TEST_F(PlsWriter, WritesOrdinaryNamesAsPlainValues)
{
    // One slash and 2046 letters make exactly 2047 bytes.
    const std::string longPath = "/" + std::string(2046, 'p');
    FList.Add(QString::fromUtf8("/music/My Song 100% #1 a=b;c.mp3"), QString::fromUtf8("  Artist - Title  "));
    // A line break inside a title would end its line in the file, so it is saved as a blank. This
    // title therefore does not survive a round trip, and the test compares only the written bytes.
    FList.Add(QString::fromUtf8("/音楽/ソング.mp3"), "two\nlines");
    FList.Add(QString::fromStdString(longPath), "");
    FList.Add("https://server/a b.ogg?x=1#y", QString::fromUtf8("ラジオ"));
    FList.Lengths[0] = "-1";
    FList.SavePLS(at("lists/new.pls"));
    EXPECT_EQ(readFile(bytesAt("lists/new.pls")),
              "[playlist]\nFile1=/music/My Song 100% #1 a=b;c.mp3\nTitle1=  Artist - Title  \nLength1=-1\n"
              "File2=/\xE9\x9F\xB3\xE6\xA5\xBD/\xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0.mp3\nTitle2=two lines\nLength2=0\n"
              "File3="
                  + longPath
                  + "\nTitle3=\nLength3=0\n"
                    "File4=https://server/a b.ogg?x=1#y\nTitle4=\xE3\x83\xA9\xE3\x82\xB8\xE3\x82\xAA\nLength4=0\n"
                    "NumberOfEntries=4\nVersion=2\n");
}

// Every name a disk can hold comes back: bytes that are not UTF-8, line
// breaks, a '\\', a blank at the end, and a path far over 2047 bytes. Such
// names are written as file:// URIs; titles made from them are left out
// for the reader to derive again.
TEST_F(PlsWriter, GivesBackEveryNameTheDiskCanHold)
{
    // Each pass adds 201 bytes, so the path ends between 3100 and 3300 bytes. Building it from
    // 200-byte folders keeps every single name below the usual 255-byte limit while the whole goes
    // far past 2047.
    std::string deep = bytesAt("lists");
    while (deep.size() < 3100)
        deep += "/" + std::string(200, 'd');
    std::filesystem::create_directories(deep);
    // The order matters: the first name is looked up as File1 in the saved text, and index 6 is
    // the long path whose size is checked.
    const std::vector<std::string> names = {
        bytesAt("lists/J\xFCrgen.mp3"),
        bytesAt("lists/\x80\x81\xFE\xFF \xC3(\xE3\x81.mp3"),  // bytes 0x80-0xFF that are no UTF-8
        bytesAt("lists/line\nbreak.mp3"),
        bytesAt("lists/cr\rand\r\n.mp3"),
        bytesAt("lists/back\\slash.mp3"),
        bytesAt("lists/blank at the end "),
        deep + "/long \xE6\x9B\xB2.mp3",
        deep + "/long J\xFCrgen\n.mp3",
    };
    for (const std::string& name : names) {
        writeFile(name, "");
        // The title is exactly what TitleFromPath gives for this file, so leaving it out of the
        // list loses nothing when it is read back.
        const QString file = DecodeFileName(QByteArray::fromStdString(name));
        FList.Add(file, TPlaylist::TitleFromPath(file));
    }
    // Beside them, a title given for a foreign name, and ordinary entries.
    FList.Add(DecodeFileName(QByteArray::fromStdString(names[0])), "Given title");
    FList.Add(at("lists/song.mp3"), "Mr. Jones");
    FList.Add("http://server/live", "Radio");
    // Every entry gets its own length, 100, 101 and so on, so a length attached to the wrong entry
    // is noticed.
    for (int i = 0; i < FList.Count(); ++i)
        FList.Lengths[i] = QString::number(100 + i);
    // Guards the setup: were the path short, the test would pass without trying a long one.
    // Encoding first counts bytes on disk, not QString characters.
    ASSERT_GT(EncodeFileName(FList.Files[6]).size(), 3000);

    FList.SavePLS(at("lists/round.pls"));
    const std::string saved = readFile(bytesAt("lists/round.pls"));
    EXPECT_TRUE(QByteArray::fromStdString(saved).isValidUtf8()) << saved;
    // The byte FC appears as %FC, and the slashes stay as they are. Length1 following File1
    // directly proves that no Title1 was written.
    EXPECT_NE(saved.find("\nFile1=file://"
                         + QUrl::toPercentEncoding(QString::fromStdString(bytesAt("lists")), "/").toStdString()
                         + "/J%FCrgen.mp3\nLength1=100\n"),
              std::string::npos)
        << saved;

    TPlaylist again;
    EXPECT_TRUE(again.LoadPLS(at("lists/round.pls")));
    EXPECT_EQ(again.Files, FList.Files);
    EXPECT_EQ(again.Titles, FList.Titles);
    EXPECT_EQ(again.Lengths, FList.Lengths);
}

// A list made on a Japanese desktop, saved over: the lines kept from it
// stay CP932 byte for byte, and the new entries read back as written.
TEST_F(PlsWriter, SavingOverACp932ListKeepsItsOtherLinesAndReadsBack)
{
    const std::string comment = "; \x83\x76\x83\x8C\x83\x43\x83\x8A\x83\x58\x83\x67\n";  // プレイリスト
    const std::string memo = "[memo]\nnote=\x93\xFA\x96\x7B\x8C\xEA\n";                  // 日本語
    // The entry is a relative CP932 name with CRLF line ends. After saving it is expected as a
    // full path in UTF-8 with plain line feeds.
    const QString pls =
        writeList("jp.pls", comment + "[playlist]\r\nFile1=\x8B\xC8.mp3\r\nNumberOfEntries=1\r\n" + memo);
    ASSERT_TRUE(FList.LoadPLS(pls));
    FList.Add(at("lists/ソング.mp3"), QString::fromUtf8("ソング、日本語"));
    FList.SavePLS(pls);

    // The section is rewritten where it stood, between the comment and [memo]. The old entry,
    // which had neither title nor length, gains a title from its file name and length 0.
    EXPECT_EQ(readFile(bytesAt("lists/jp.pls")), comment + "[playlist]\nFile1=" + at("lists/曲.mp3").toStdString()
                                                     + "\nTitle1=\xE6\x9B\xB2\nLength1=0\n"
                                                       "File2="
                                                     + at("lists/ソング.mp3").toStdString()
                                                     + "\nTitle2=" + QString::fromUtf8("ソング、日本語").toStdString()
                                                     + "\nLength2=0\nNumberOfEntries=2\nVersion=2\n" + memo);
    TPlaylist again;
    EXPECT_TRUE(again.LoadPLS(pls));
    EXPECT_EQ(again.Files, FList.Files);
    EXPECT_EQ(again.Titles, FList.Titles);
    // The file now mixes two encodings; the CP932 note must still decode although UTF-8 lines
    // stand beside it.
    EXPECT_EQ(ProfileFile(pls).readString("memo", "note"), QString::fromUtf8("日本語"));
}

TEST_F(PlsWriter, LeavesNoStaleEntriesOverALongerFileAndKeepsOtherSections)
{
    for (int i = 0; i < 5; ++i)
        FList.Add(at("lists/song.mp3"), QString("t%1").arg(i));
    const QString pls = at("lists/list.pls");
    FList.SavePLS(pls);
    // Taken after the first save, so list.pls is already in it and any extra file left by the
    // second save would show.
    const std::vector<std::string> before = listsFolder();
    // Someone else's section in the same file stays.
    writeFile(bytesAt("lists/list.pls"), "[mine]\nkey=1\n" + readFile(bytesAt("lists/list.pls")));

    TPlaylist shorter;
    shorter.Add(at("lists/a.b.mp3"), "x");
    shorter.Add(at("lists/song.mp3"), "y");
    shorter.SavePLS(pls);

    const std::string text = readFile(bytesAt("lists/list.pls"));
    EXPECT_EQ(text.find("File3"), std::string::npos) << text;
    EXPECT_EQ(text.find("Title5"), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix: the foreign section stays first and the new entries follow it.
    EXPECT_EQ(text.rfind("[mine]\nkey=1\n[playlist]\nFile1=", 0), 0u) << text;
    TPlaylist back;
    EXPECT_TRUE(back.LoadPLS(pls));
    EXPECT_EQ(back.Titles, (QStringList{"x", "y"}));
    EXPECT_EQ(listsFolder(), before);
}

using testing_support::FileSizeLimit;

TEST_F(PlsWriter, AFailedWriteLeavesTheOldFileWholeAndNoTemporary)
{
    const std::string old = "[playlist]\nFile1=song.mp3\nNumberOfEntries=1\nVersion=2\n";
    writeFile(bytesAt("lists/list.pls"), old);
    const std::vector<std::string> before = listsFolder();
    // A thousand entries need far more than the 4096 bytes allowed below: the Length lines alone
    // take over 10000. The write must therefore break off partway.
    for (int i = 0; i < 1000; ++i)
        FList.Add(at("lists/song.mp3"), QString("title %1").arg(i));
    {
        FileSizeLimit limit(4096);
        // Without the limit in force the save would succeed, and the checks would say nothing
        // about failed writes.
        ASSERT_TRUE(limit.active());
        FList.SavePLS(at("lists/list.pls"));  // reports nothing, throws nothing
    }
    EXPECT_EQ(readFile(bytesAt("lists/list.pls")), old);
    EXPECT_EQ(listsFolder(), before);
}

TEST_F(PlsWriter, IntoAFolderWithoutWriteRightsLeavesTheOldFile)
{
    const std::string old = "[playlist]\nNumberOfEntries=0\n";
    writeFile(bytesAt("lists/sub/list.pls"), old);
    // Mode 0555 still lets the folder be listed and its files read, but no file can be created,
    // renamed or removed in it.
    ASSERT_EQ(::chmod((FDir.path() / "lists" / "sub").c_str(), 0555), 0);
    if (::access((FDir.path() / "lists" / "sub").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running as root: folder rights do not stop us (the write-limit test covers this)";
    FList.Add(at("lists/song.mp3"), "t");
    FList.SavePLS(at("lists/sub/list.pls"));
    EXPECT_EQ(readFile(bytesAt("lists/sub/list.pls")), old);
    // Two entries are list.pls and one that was there before; a leftover temporary would make it
    // three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir.path() / "lists" / "sub"),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(PlsWriter, IntoAPlaceThatCannotHoldAFileDoesNothing)
{
    const std::vector<std::string> before = listsFolder();
    FList.Add(at("lists/song.mp3"), "t");
    // Four different obstacles: a missing folder, a plain file used as a folder, a folder standing
    // at the target name, and /proc, where no ordinary file can be created.
    FList.SavePLS(at("lists/none/list.pls"));
    FList.SavePLS(at("lists/song.mp3/list.pls"));
    FList.SavePLS(at("lists/folder.mp3"));
    FList.SavePLS("/proc/quavix-list.pls");
    // Saving must not create the missing folder on its own.
    EXPECT_FALSE(std::filesystem::exists(bytesAt("lists/none")));
    EXPECT_EQ(readFile(bytesAt("lists/song.mp3")), "");
    EXPECT_TRUE(std::filesystem::is_directory(bytesAt("lists/folder.mp3")));
    EXPECT_FALSE(std::filesystem::exists("/proc/quavix-list.pls"));
    EXPECT_EQ(listsFolder(), before);
}

}  // namespace
