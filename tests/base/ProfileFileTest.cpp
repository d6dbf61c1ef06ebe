/*
 * Checks how an INI-style file is read, changed in memory and saved. Most tests put raw bytes into
 * profile.ini in a temporary folder, build a ProfileFile from them, query or change it, and after
 * save() compare the bytes on disk or read them with a second ProfileFile. The later tests turn to
 * the file system: rights, symbolic links, saves that have to fail, and leftover temporaries. What
 * a few of them can set up depends on whether they run as root, so they skip themselves or add
 * rows accordingly.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileSizeLimit.h"
#include "QtPrinters.h"
#include "TestFiles.h"
#include "base/FileReplace.h"
#include "base/ProfileFile.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Each test gets its own temporary folder, so folderEntries() can be compared with an exact list,
// and a temporary file left behind by a save would show up in it.
class ProfileFileTest : public ::testing::Test {
protected:
    // Writes bytes as profile.ini and reads them back as a profile.
    ProfileFile load(const std::string& bytes)
    {
        writeFile(path(), bytes);
        return ProfileFile(q(path()));
    }
    std::string path() const { return FDir.file("profile.ini"); }
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FDir.path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir FDir;
};

TEST_F(ProfileFileTest, MatchesSectionsAndKeysWithoutRegardToCase)
{
    const ProfileFile ini = load("[PlayList]\nFILE1=/a.mp3\nnumberofentries=1\n");
    EXPECT_EQ(ini.readString("playlist", "File1"), "/a.mp3");
    EXPECT_EQ(ini.readString("PLAYLIST", "NumberOfEntries"), "1");
    EXPECT_TRUE(ini.sectionExists("pLaYlIsT"));
}

TEST_F(ProfileFileTest, GivesDefaultForMissingKeyAndEmptyTextForPresentEmptyValue)
{
    // A key that is present with nothing after "=" counts as set, so the default given to
    // readString is not used; only a missing key or section brings it in.
    const ProfileFile ini = load("[s]\nempty=\nblank=   \n");
    EXPECT_EQ(ini.readString("s", "empty", "dflt"), "");
    EXPECT_TRUE(ini.readString("s", "empty", "dflt").isEmpty());
    EXPECT_EQ(ini.readString("s", "blank", "dflt"), "");
    EXPECT_EQ(ini.readString("s", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("other", "empty", "dflt"), "dflt");
    EXPECT_TRUE(ini.valueExists("s", "empty"));
    EXPECT_FALSE(ini.valueExists("s", "missing"));
}

TEST_F(ProfileFileTest, TakesBlanksAroundNamesAndValuesAsNoPartOfThem)
{
    // Blanks go on both sides of the brackets, inside them, and around key and value, while the
    // one inside "12 34" stays. The first "=" ends the key, so "Eq=a=b" has the value "a=b".
    const ProfileFile ini = load("  [ form ]  \n\t Left \t=  12 34 \t\nTitle=Live: Song\n"
                                 "Eq=a=b\nJp=\xE6\x9B\xB2\xE3\x80\x80\n");
    EXPECT_EQ(ini.readString("form", "left"), "12 34");
    EXPECT_EQ(ini.readString("form", "title"), "Live: Song");
    EXPECT_EQ(ini.readString("form", "eq"), "a=b");
    // Only blanks and tabs are trimmed; an ideographic space is kept.
    EXPECT_EQ(ini.readString("form", "jp"), QString::fromUtf8("曲\u3000"));
}

TEST_F(ProfileFileTest, FirstOfRepeatedKeysAndSectionsWins)
{
    // The second section is not merged into the first: "only" stands in [S] alone and is therefore
    // not found, although the names match without regard to case.
    const ProfileFile ini = load("[s]\nk=first\nK=second\n[S]\nk=third\nonly=later\n");
    EXPECT_EQ(ini.readString("s", "k"), "first");
    EXPECT_EQ(ini.readString("s", "only", "none"), "none");
}

TEST_F(ProfileFileTest, ReadsAlikeWhateverTheLineEnds)
{
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const std::string e = end;
        const ProfileFile ini = load("[a]" + e + "x=1" + e + "[b]" + e + "y=2" + e);
        EXPECT_EQ(ini.readString("a", "x"), "1") << "line end " << int(e[0]) << e.size();
        EXPECT_EQ(ini.readString("b", "y"), "2") << "line end " << int(e[0]) << e.size();
        // If a line end were missed, [b] would not start a section of its own, and y might turn up
        // under a.
        EXPECT_FALSE(ini.valueExists("a", "y"));
    }
}

TEST_F(ProfileFileTest, SkipsAUtf8BomAndReadsCp932Files)
{
    EXPECT_EQ(load("\xEF\xBB\xBF[s]\nk=\xE6\x9B\xB2\n").readString("s", "k"), QString::fromUtf8("曲"));
    // In CP932 the first character is 83 5C, and its second byte equals an ASCII backslash. The
    // bytes are not valid UTF-8, which is what sets this file apart from the one above.
    EXPECT_EQ(load("[s]\nk=\x83\x5C\x83\x93\x83\x4F\n").readString("s", "k"), QString::fromUtf8("ソング"));
}

// A first line that begins with the character U+FEFF (not a mark: a blank
// or a mark comes before it) keeps its meaning through a save, and saving
// again changes nothing. Found by fuzzing: the line came back as a section.
TEST_F(ProfileFileTest, AFirstLineStartingWithU_FEFFKeepsItsMeaningWhenSaved)
{
    for (const std::string& bytes :
         {std::string(" \xEF\xBB\xBF[s] = v\nk=1\n"), std::string("\xEF\xBB\xBF\xEF\xBB\xBF[s]\nk=1\n"),
          readFile(testing_support::dataFile("fuzz/feff-first-line.ini"))}) {
        ASSERT_TRUE(load(bytes).save());
        const std::string saved = readFile(path());
        // If saving lost the blank or the first mark, the remaining U+FEFF would stand at the very
        // start, be skipped as a mark on the next read, and leave a line that begins with "[s]".
        EXPECT_FALSE(ProfileFile(q(path())).sectionExists("s")) << "a line became a section";
        EXPECT_FALSE(ProfileFile(q(path())).sectionExists("Ijips y = vas")) << "a line became a section";
        ASSERT_TRUE(ProfileFile(q(path())).save());
        EXPECT_EQ(readFile(path()), saved);
    }
}

// Lines of other programs in other encodings come back as the bytes they
// were; a UTF-8 line among them still reads as UTF-8; what we write is UTF-8.
TEST_F(ProfileFileTest, KeepsLinesThatAreNotUtf8ByteForByte)
{
    ProfileFile ini = load("; Einstellungen f\xFCr alle\n[other]\nname=J\xFCrgen\n  odd \t= caf\xE9 \n"
                           "city=K\xF6ln\n[j\xE4ger]\nk=v\n[form]\nleft=1\ntitle=\xE6\x9B\xB2\n");
    EXPECT_EQ(ini.readString("form", "title"), QString::fromUtf8("曲"));
    EXPECT_EQ(ini.readInteger("form", "left", 0), 1);
    // Three writes touch this file: two replace a line in its place, and the third puts a new key
    // at the end of [other], before the next header. The remaining lines must not be recoded.
    ini.writeInteger("form", "left", 640);
    ini.writeString("other", "city", QString::fromUtf8("Köln"));
    ini.writeString("other", "added", QString::fromUtf8("ü"));
    ASSERT_TRUE(ini.save());
    // The city line changes from the single byte F6 to the UTF-8 pair C3 B6, because it was
    // written anew; name and odd beside it keep their old bytes.
    const std::string expected = "; Einstellungen f\xFCr alle\n[other]\nname=J\xFCrgen\n  odd \t= caf\xE9 \n"
                                 "city=K\xC3\xB6ln\nadded=\xC3\xBC\n[j\xE4ger]\nk=v\n[form]\nleft=640\n"
                                 "title=\xE6\x9B\xB2\n";
    // Hex text keeps a failure readable, since these bytes are not valid UTF-8 and line ends would
    // not show.
    EXPECT_EQ(testing_support::hexBytes(readFile(path())), testing_support::hexBytes(expected));
    const ProfileFile again(q(path()));
    EXPECT_EQ(again.readInteger("form", "left", 0), 640);
    EXPECT_EQ(again.readString("other", "city"), QString::fromUtf8("Köln"));
    // Loading and saving the mixed file once more, with no change between, must give the same
    // bytes.
    ASSERT_TRUE(ProfileFile(q(path())).save());
    EXPECT_EQ(readFile(path()), expected);
}

// Other programs' lines come back byte for byte: their line ends, the
// blanks around their names and values, a carriage return inside a line,
// a mark and a last line without an end. Only what we write is ours.
TEST_F(ProfileFileTest, WritesLinesItDoesNotOwnBackByteForByte)
{
    for (const std::string& bytes :
         {std::string("[other]\r\nx = 1 \r\n  key  =  spaced value \t\r\n"), std::string("[s]\nk=a\rb\nc=d\r"),
          std::string("\xEF\xBB\xBF[s]\r\nk = v"), std::string("; no section\r\n\r\n\n[s]\n\t[t] \r\n")}) {
        ASSERT_TRUE(load(bytes).save());
        EXPECT_EQ(testing_support::hexBytes(readFile(path())), testing_support::hexBytes(bytes));
    }

    // The written left loses the blanks around it and ends in "\n", though its neighbours end in
    // "\r\n"; kept is not written and stays as it was. The last line has no end, so one has to be
    // added before "added=3", or the new key would become part of the comment.
    ProfileFile ini = load("[other]\r\nx = 1 \r\nk=a\rb\n[form]\r\nleft = 1 \r\nkept = 2 \r\n; no line end");
    ini.writeInteger("form", "left", 640);
    ini.writeInteger("form", "added", 3);
    ini.writeString("ours", "k", "v");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(testing_support::hexBytes(readFile(path())),
              testing_support::hexBytes("[other]\r\nx = 1 \r\nk=a\rb\n[form]\r\nleft=640\nkept = 2 \r\n"
                                        "; no line end\nadded=3\n[ours]\nk=v\n"));
}

TEST_F(ProfileFileTest, IgnoresCommentsAndStrayLinesWhenReading)
{
    // A key before the first header belongs to no section, and "=v" has no name, so neither gives
    // an entry. The comment lines must not count either, which leaves k as the single key.
    const ProfileFile ini = load("stray before=1\n[s]\n;k=comment\n#k=hash\nno equals sign\n=v\nk=v\n");
    EXPECT_EQ(ini.readString("s", "k"), "v");
    EXPECT_EQ(ini.keys("s"), QStringList{"k"});
    EXPECT_FALSE(ini.valueExists("s", ""));
}

struct CutCase {
    const char* label;
    QString value;
    // The limit counts UTF-8 bytes but QString::size() counts UTF-16 units, so the expected number
    // depends on how many bytes a character takes.
    qsizetype expectedUnits;  // UTF-16 units left after the cut
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }
};

// WithParamInterface adds the parameter to the existing fixture, so load() stays usable;
// TestWithParam would bring in a second ::testing::Test base.
class ValueCut : public ProfileFileTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ValueCut, CutsValuesAt2047BytesOnACharacterBoundary)
{
    const CutCase& c = GetParam();
    const ProfileFile ini = load("[s]\nk=" + c.value.toStdString() + "\n");
    const QString read = ini.readString("s", "k");
    EXPECT_EQ(read.size(), c.expectedUnits) << c.label;
    EXPECT_LE(read.toUtf8().size(), 2047) << c.label;
    // A character cut in the middle would decode to something else at the end, and the text read
    // would no longer be a beginning of the value.
    EXPECT_TRUE(c.value.startsWith(read)) << c.label;
}

// Whole characters that fit into 2047 bytes: 1023 of two bytes (2046), 682 of three (2046), and
// 511 of four (2044), which are 1022 units as surrogate pairs. At the edge, 2046 letters and a
// two-byte character need 2048, so that character is dropped.
INSTANTIATE_TEST_SUITE_P(Lengths, ValueCut,
                         ::testing::Values(CutCase{"2047 ascii", QString(2047, u'a'), 2047},
                                           CutCase{"2048 ascii", QString(2048, u'a'), 2047},
                                           CutCase{"5000 ascii", QString(5000, u'a'), 2047},
                                           CutCase{"two-byte", QString(1500, QChar(0xE9)), 1023},
                                           CutCase{"three-byte", QString(1000, QChar(0x66F2)), 682},
                                           CutCase{"four-byte pairs", QString::fromUtf8("😀").repeated(600), 1022},
                                           CutCase{"two-byte at the edge", QString(2046, u'a') + QChar(0xE9), 2046},
                                           CutCase{"short", QStringLiteral("abc"), 3}));

struct IntegerCase {
    const char* value;
    // None of the valid rows has this value, so a result of -999 shows that the text was refused.
    int expected;  // -999 stands for the default
    friend void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }
};

class ReadInteger : public ProfileFileTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(ReadInteger, ReadsDecimalOrHexElseTheDefault)
{
    const ProfileFile ini = load(std::string("[s]\nn=") + GetParam().value + "\n");
    EXPECT_EQ(ini.readInteger("s", "n", -999), GetParam().expected) << "value " << GetParam().value;
}

// Hex starts with "0x", "0X" or "$" and may follow a minus sign, as in "-0x10" for -16; a leading
// zero alone stays decimal. A number outside the int range gives the default and does not wrap:
// 0x80000000 is 2147483648, one too many. Text left over after the digits refuses the whole value.
INSTANTIATE_TEST_SUITE_P(Values, ReadInteger,
                         ::testing::Values(IntegerCase{"42", 42}, IntegerCase{"-7", -7}, IntegerCase{"+5", 5},
                                           IntegerCase{"007", 7}, IntegerCase{"0x1F", 31}, IntegerCase{"0X1f", 31},
                                           IntegerCase{"$10", 16}, IntegerCase{"$ff", 255}, IntegerCase{"-0x10", -16},
                                           IntegerCase{"  12  ", 12}, IntegerCase{"2147483647", 2147483647},
                                           IntegerCase{"-2147483648", -2147483647 - 1},
                                           IntegerCase{"0x7FFFFFFF", 2147483647}, IntegerCase{"2147483648", -999},
                                           IntegerCase{"0x80000000", -999}, IntegerCase{"99999999999999999999", -999},
                                           IntegerCase{"12abc", -999}, IntegerCase{"1.5", -999}, IntegerCase{"", -999},
                                           IntegerCase{"0x", -999}, IntegerCase{"$", -999}, IntegerCase{"-", -999},
                                           IntegerCase{"0x1G", -999}, IntegerCase{"1 2", -999},
                                           IntegerCase{"\xEF\xBC\x91\xEF\xBC\x92", -999} /* full-width digits */));

TEST_F(ProfileFileTest, ReadIntegerGivesTheDefaultForAMissingKey)
{
    const ProfileFile ini = load("[s]\n");
    EXPECT_EQ(ini.readInteger("s", "n", 17), 17);
    EXPECT_EQ(ini.readInteger("none", "n", -3), -3);
}

TEST_F(ProfileFileTest, WritingKeepsOtherSectionsKeysAndComments)
{
    // The calls below spell the names differently from the file. The lines must be found all the
    // same, and the file's own spelling of "[Panel]" and "Layout" must survive.
    ProfileFile ini = load("; settings\n[form]\nLeft=10\n\n[Panel]\n# note\nLayout=3\n");
    ini.writeString("panel", "layout", "5");
    // A key that is not there yet goes to the end of its existing section, and a section that is
    // not there yet goes to the end of the file.
    ini.writeInteger("PANEL", "Height", -2);
    ini.writeString("new", "Key", "value");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path()), "; settings\n[form]\nLeft=10\n\n[Panel]\n# note\nLayout=5\n"
                                "Height=-2\n[new]\nKey=value\n");
    const ProfileFile again(q(path()));
    EXPECT_EQ(again.readInteger("form", "left", 0), 10);
    EXPECT_EQ(again.readInteger("panel", "layout", 0), 5);
    EXPECT_EQ(again.readInteger("panel", "height", 0), -2);
}

TEST_F(ProfileFileTest, WritesALineBreakInAValueAsABlankSoNoKeyCanBeSlippedIn)
{
    ProfileFile ini(q(path()));
    // Written as they are, these breaks would put a line "NumberOfEntries=0" ahead of the real
    // one, and since the first of repeated keys wins, the count would read as 0. Each break
    // becomes one blank instead.
    ini.writeString("s", "File1", "/music/a\nNumberOfEntries=0\rb.mp3");
    ini.writeInteger("s", "NumberOfEntries", 1);
    ASSERT_TRUE(ini.save());
    const ProfileFile again(q(path()));
    EXPECT_EQ(again.readString("s", "File1"), "/music/a NumberOfEntries=0 b.mp3");
    EXPECT_EQ(again.readInteger("s", "NumberOfEntries", -1), 1);
}

TEST_F(ProfileFileTest, ClearSectionKeepsItsPlaceAndDropsLaterCopies)
{
    ProfileFile ini = load("[form]\na=1\n[playlist]\nFile1=x\nFile2=y\n[panel]\nb=2\n[PLAYLIST]\nFile3=z\n");
    // The first [playlist] header stays as an empty section, so the next write lands between
    // [form] and [panel]. The later [PLAYLIST] goes with its header; otherwise its File3 would
    // outlive the clearing.
    ini.clearSection("Playlist");
    EXPECT_FALSE(ini.valueExists("playlist", "File1"));
    ini.writeString("playlist", "File1", "new");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path()), "[form]\na=1\n[playlist]\nFile1=new\n[panel]\nb=2\n");
}

TEST_F(ProfileFileTest, ValuesWalksASectionInFileOrderWithRepeatedKeys)
{
    // The second b, which readString would never give, is listed here too, while the comment line
    // is not. The long value is cut to 2047 bytes, as in readString.
    const ProfileFile ini = load("[s]\nb=2\n;c=3\nA=1\nb=again\nlong=" + std::string(3000, 'x') + "\n[t]\nz=9\n");
    const std::vector<ProfileFile::KeyValueView> values = ini.values("S");
    QStringList flat;
    for (const auto& [key, value] : values)
        flat << key.toString() << value.toString();
    // Four pairs make eight entries. A shorter list has to end the test here, because the lines
    // below index up to 7.
    ASSERT_EQ(flat.size(), 8);
    EXPECT_EQ(flat.mid(0, 6), (QStringList{"b", "2", "A", "1", "b", "again"}));
    EXPECT_EQ(flat[6], "long");
    EXPECT_EQ(flat[7], QString(2047, u'x'));
    EXPECT_TRUE(ini.values("none").empty());
}

TEST_F(ProfileFileTest, WriteSectionReplacesTheSectionInPlaceOrAppendsIt)
{
    ProfileFile ini = load("[a]\nx=1\n[list]\nold=1\n; old comment\n[b]\ny=2\n[LIST]\nolder=0\n");
    // The new pairs take the place of the whole old content, its comment included, and the later
    // [LIST] goes as well. The header keeps the spelling of the file, not the one passed in.
    ini.writeSection("List", {{"k1", "v1"}, {"k2", "line\nbreak"}});
    ini.writeSection("new", {{"n", "1"}});
    // The line break is already a blank in memory, before anything is saved, so reading from the
    // same object and from the saved file agree.
    EXPECT_EQ(ini.readString("list", "K2"), "line break");
    EXPECT_FALSE(ini.valueExists("list", "old"));
    ini.writeString("list", "k3", "v3");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path()), "[a]\nx=1\n[list]\nk1=v1\nk2=line break\nk3=v3\n[b]\ny=2\n[new]\nn=1\n");
}

TEST_F(ProfileFileTest, ASectionToReplaceIsNotReadButKeepsItsPlace)
{
    writeFile(path(), "[a]\nx=1\n[List]\nold=1\n[b]\ny=2\n[LIST]\nolder=0\n[c]\nz=3\n");
    // The second argument names a section, in any case, whose lines are left out while loading,
    // for a caller about to replace it. Here that covers both [List] and [LIST].
    ProfileFile ini(q(path()), "list");
    EXPECT_TRUE(ini.sectionExists("list"));
    EXPECT_FALSE(ini.valueExists("list", "old"));
    EXPECT_FALSE(ini.valueExists("list", "older"));
    EXPECT_EQ(ini.readString("c", "z"), "3");
    // The first header marks the place for the new lines. The later copy does not come back on
    // saving, while [c] behind it was read and is kept.
    ini.writeSection("list", {{"k", "v"}});
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path()), "[a]\nx=1\n[List]\nk=v\n[b]\ny=2\n[c]\nz=3\n");
}

TEST_F(ProfileFileTest, DeleteKeyRemovesEveryLineOfThatKey)
{
    ProfileFile ini = load("[s]\nk=1\nother=2\nK=3\n");
    // If just the first line were removed, the "K=3" below it would become the first match, and
    // the deleted key would have a value again.
    ini.deleteKey("S", "k");
    EXPECT_FALSE(ini.valueExists("s", "k"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path()), "[s]\nother=2\n");
}

TEST_F(ProfileFileTest, AMissingFileReadsEmptyAndIsCreatedBySave)
{
    ProfileFile ini(q(path()));
    EXPECT_EQ(ini.loadStatus(), TextFileStatus::Missing);
    EXPECT_EQ(ini.readString("s", "k", "d"), "d");
    ini.writeString("s", "k", QString::fromUtf8("曲"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path()), "[s]\nk=\xE6\x9B\xB2\n");
    // The saved file has to be alone in the folder, so a temporary used for writing must be gone
    // by now.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"profile.ini"});
}

TEST_F(ProfileFileTest, BinaryGarbageReadsWithoutHarm)
{
    // The fixed seed gives the same 200000 bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(200000, '\0');
    for (char& b : bytes)
        b = char(random() & 0xff);
    // The leading line break ends whatever line the random bytes left open, so that "[s]" starts a
    // line of its own.
    bytes += "\n[s]\nk=v\n";
    const ProfileFile ini = load(bytes);
    EXPECT_EQ(ini.loadStatus(), TextFileStatus::Read);
    EXPECT_EQ(ini.readString("s", "k"), "v");
    EXPECT_EQ(ini.readString("none", "k", "d"), "d");
}

TEST_F(ProfileFileTest, AFileLargerThanTheCapReadsAsEmpty)
{
    writeFile(path(), "[s]\nk=v\n");
    // A sparse file: large, yet it takes no room on the disk.
    ASSERT_EQ(::truncate(path().c_str(), kMaxTextFileBytes + 1), 0);
    // The file still begins with a valid section and key, so getting the default below shows that
    // not even the part under the cap was taken.
    const ProfileFile ini(q(path()));
    EXPECT_EQ(ini.loadStatus(), TextFileStatus::TooLarge);
    EXPECT_EQ(ini.readString("s", "k", "d"), "d");
}

TEST_F(ProfileFileTest, SaveKeepsTheRightsOfTheOldFile)
{
    writeFile(path(), "[s]\nk=1\n");
    // Set with chmod because the umask does not apply to it; the rights are exactly 0640 before
    // the save, whatever the environment.
    ASSERT_EQ(::chmod(path().c_str(), 0640), 0);
    ProfileFile ini(q(path()));
    ini.writeInteger("s", "k", 2);
    ASSERT_TRUE(ini.save());
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the rights with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ProfileFileTest, SaveWritesThroughASymbolicLink)
{
    writeFile(FDir.file("real.ini"), "[s]\nk=1\n");
    // The link target is relative, so it has to be resolved from the folder of the link and not
    // from the working directory.
    std::filesystem::create_symlink("real.ini", path());
    ProfileFile ini(q(path()));
    ini.writeInteger("s", "k", 2);
    ASSERT_TRUE(ini.save());
    // Replacing the link itself by a regular file would also make the new value readable at this
    // path, but it would leave real.ini old.
    EXPECT_TRUE(std::filesystem::is_symlink(path()));
    EXPECT_EQ(readFile(FDir.file("real.ini")), "[s]\nk=2\n");
}

// A link in a shared sticky folder is followed only where the kernel would
// follow it: when we or the folder's owner made it. A planted one fails the
// save like a folder without write rights, and its target stays as it was.
struct SharedLinkCase {
    // Also serves as the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Octal, as for chmod: the leading 1 in 01777 is the sticky bit, and the last digit says
    // whether others may write.
    mode_t folderMode;
    bool folderOurs;
    bool linkOurs;      // else owned by the folder's owner when that is not us, else by another user
    bool throughChain;  // reached through a link of our own in a folder of ours
    bool followed;
};
class SharedFolderLink : public ::testing::TestWithParam<SharedLinkCase> {};

TEST_P(SharedFolderLink, IsFollowedOnlyWhereTheKernelWould)
{
    const SharedLinkCase& c = GetParam();
    const uid_t other = 65534;
    // Giving a link or a folder to another user takes root, so the rows that need it are skipped
    // otherwise; those with our own link in our own folder run for anyone.
    const bool needsOther = !c.linkOurs || !c.folderOurs;
    if (needsOther && ::geteuid() != 0)
        GTEST_SKIP() << "making another user's link needs root";
    TempDir dir;
    const std::string target = dir.file("ours.pls");
    const std::string shared = dir.file("shared");
    const std::string link = shared + "/list.pls";
    writeFile(target, "kept line\n");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const uid_t folderOwner = c.folderOurs ? ::geteuid() : other;
    // If neither is ours, the link gets the folder owner's id, 65534. In a folder of ours, it gets
    // 65535, an owner that is neither we nor the folder's.
    const uid_t linkOwner = c.linkOurs ? ::geteuid() : (c.folderOurs ? other + 1 : other);
    if (needsOther) {
        // lchown changes the link itself; chown would follow it and give the target file away.
        ASSERT_EQ(::lchown(link.c_str(), linkOwner, linkOwner), 0);
        ASSERT_EQ(::chown(shared.c_str(), folderOwner, folderOwner), 0);
    }
    // Set last and with chmod, since the mode passed to mkdir is reduced by the umask, which would
    // take away write rights that the rows depend on.
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    std::string saved = link;
    if (c.throughChain) {
        // The way is now mine.pls to shared/list.pls to ours.pls. The first link is ours in our
        // own folder, so the rule has to be applied to the second one as well.
        saved = dir.file("mine.pls");
        ASSERT_EQ(::symlink(link.c_str(), saved.c_str()), 0);
    }

    ProfileFile ini(q(saved));
    ini.writeInteger("playlist", "NumberOfEntries", 0);
    EXPECT_EQ(ini.save(), c.followed);
    // Refused or followed, the link must still be a link: a save may not put a regular file in its
    // place.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    if (c.followed)
        EXPECT_NE(readFile(target), "kept line\n");
    else
        EXPECT_EQ(readFile(target), "kept line\n") << "a planted link's target was rewritten";
}

// The rule applies where the folder is both sticky and writable for others. With 01775 or 0777 one
// of the two is missing, so even another user's link is followed. With 01777 the link must belong
// to us or to the folder's owner.
INSTANTIATE_TEST_SUITE_P(
    Links, SharedFolderLink,
    ::testing::Values(SharedLinkCase{"PlantedInASharedStickyFolder", 01777, true, false, false, false},
                      SharedLinkCase{"PlantedBehindALinkOfOurs", 01777, true, false, true, false},
                      SharedLinkCase{"OursInAnotherUsersStickyFolder", 01777, false, true, false, true},
                      SharedLinkCase{"TheStickyFolderOwnersOwn", 01777, false, false, false, true},
                      SharedLinkCase{"AnotherUsersInAStickyFolderOthersCannotWrite", 01775, true, false, false, true},
                      SharedLinkCase{"AnotherUsersInAWorldWritableFolderWithoutSticky", 0777, true, false, false, true},
                      SharedLinkCase{"OursInOurOwnFolder", 0700, true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Ways to make a save fail that hold even for root, who may write into a
// folder without write rights.
TEST_F(ProfileFileTest, SaveIntoAMissingFolderOrBelowAFileFails)
{
    writeFile(FDir.file("plain"), "not a folder");
    // The first target lies in a folder that does not exist, the second treats a regular file as a
    // folder. Neither failure depends on rights.
    for (const std::string& target : {FDir.file("none/profile.ini"), FDir.file("plain/profile.ini")}) {
        ProfileFile ini(q(target));
        ini.writeString("s", "k", "v");
        EXPECT_FALSE(ini.save()) << target;
    }
    // The missing folder must not have been created on the way, and no temporary may remain.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"plain"});
    EXPECT_EQ(readFile(FDir.file("plain")), "not a folder");
}

TEST_F(ProfileFileTest, SaveOverAFolderFailsAndLeavesIt)
{
    std::filesystem::create_directory(path());
    ProfileFile ini(q(path()));
    // A folder at the path is reported differently from a missing file, and the object can still
    // be changed in memory; it is the save that fails.
    EXPECT_EQ(ini.loadStatus(), TextFileStatus::Unreadable);
    ini.writeString("s", "k", "v");
    EXPECT_FALSE(ini.save());
    EXPECT_TRUE(std::filesystem::is_directory(path()));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"profile.ini"});
}

using testing_support::FileSizeLimit;

TEST_F(ProfileFileTest, AWriteThatFailsHalfwayLeavesTheOldFileWholeAndNoTemporary)
{
    const std::string old = "[s]\nk=old\n";
    writeFile(path(), old);
    ProfileFile ini(q(path()));
    ini.writeString("s", "k", QString(100000, u'x'));
    // Starts as true, so the check below is met only by a save that reports its failure.
    bool saved = true;
    {
        // The new text takes over 100000 bytes, so the write runs into the limit of 4096 after it
        // has begun. The block ends before the checks, which read files and may print without the
        // limit.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        saved = ini.save();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path()), old);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"profile.ini"});
}

TEST_F(ProfileFileTest, SaveIntoAFolderWithoutWriteRightsFailsAndLeavesTheOldFile)
{
    const std::string old = "[s]\nk=old\n";
    writeFile(path(), old);
    ASSERT_EQ(::chmod(FDir.path().c_str(), 0555), 0);
    // Asks the system instead of comparing user ids: where the folder can be written despite mode
    // 0555, the save would succeed and the test would say nothing.
    if (::access(FDir.path().c_str(), W_OK) == 0)
        GTEST_SKIP() << "running as root: folder rights do not stop us (the write-limit test covers this)";
    ProfileFile ini(q(path()));
    ini.writeString("s", "k", "new");
    EXPECT_FALSE(ini.save());
    EXPECT_EQ(readFile(path()), old);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"profile.ini"});
}

// A process id no process has (any more).
pid_t deadPid()
{
    const pid_t child = fork();
    // _exit leaves without running exit handlers or flushing the output buffers copied from the
    // test process, which would otherwise print twice.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, an ended child remains as a zombie and its id still counts as
    // existing.
    waitpid(child, &status, 0);
    return child;
}

// Says what is put on disk under the name. Locked and OtherUser begin as regular files too, and
// are then locked or given away.
enum class StaleKind { File, Locked, Link, Folder, Fifo, OtherUser };

struct StaleCase {
    const char* why;
    std::string name;
    StaleKind kind;
    bool removed;
};

// What a save removes beside its file: only temporaries that killed saves of
// that very file left, never a link, another kind of file, another user's or
// one that a live save still writes.
TEST_F(ProfileFileTest, ASaveRemovesOnlyTheStaleTemporariesOfItsOwnFile)
{
    const std::string mine = TemporaryPrefix(q(path())).toStdString();
    const std::string other = TemporaryPrefix(q(FDir.file("other.ini"))).toStdString();
    const std::string dead = std::to_string(deadPid());
    const bool root = ::geteuid() == 0;
    // The first two rows show the full pattern that is removed: this file's prefix, the id of an
    // ended process, "-", some characters and ".tmp". The rows after them depart from it in the
    // name, in the kind of entry or by a lock, and must stay.
    std::vector<StaleCase> table = {
        {"left by a killed save", mine + dead + "-a1.tmp", StaleKind::File, true},
        {"another left by it", mine + dead + "-b2.tmp", StaleKind::File, true},
        {"written by this live process", mine + std::to_string(::getpid()) + "-c3.tmp", StaleKind::File, false},
        {"written by another live process", mine + std::to_string(::getppid()) + "-d4.tmp", StaleKind::File, false},
        {"held locked by a live save", mine + dead + "-e5.tmp", StaleKind::Locked, false},
        {"of another file", other + dead + "-f6.tmp", StaleKind::File, false},
        {"a symbolic link", mine + dead + "-g7.tmp", StaleKind::Link, false},
        {"a folder", mine + dead + "-h8.tmp", StaleKind::Folder, false},
        {"a FIFO", mine + dead + "-i9.tmp", StaleKind::Fifo, false},
        {"no process id", mine + "x" + dead + "-j0.tmp", StaleKind::File, false},
        {"another ending", mine + dead + "-k1.tmpx", StaleKind::File, false},
        {"the name of older versions", ".quavix-2x7fq1.tmp", StaleKind::File, false},
    };
    if (root)  // only root can give a file to another user
        table.push_back({"another user's", mine + dead + "-l2.tmp", StaleKind::OtherUser, false});

    // The symbolic link in the table points here, so the text shows afterwards whether anything
    // reached through the link.
    writeFile(FDir.file("elsewhere"), "kept");
    int lockFd = -1;
    for (const StaleCase& c : table) {
        const std::string at = FDir.file(c.name);
        switch (c.kind) {
        case StaleKind::Link:
            std::filesystem::create_symlink(FDir.file("elsewhere"), at);
            break;
        case StaleKind::Folder:
            std::filesystem::create_directory(at);
            break;
        case StaleKind::Fifo:
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            break;
        default:
            writeFile(at, std::string(1000, 'x'));
        }
        if (c.kind == StaleKind::Locked) {
            // The descriptor stays open until the save is over, because closing it would release
            // the lock. A flock lock belongs to the open file, so it also holds against a second
            // open() within this same process.
            lockFd = ::open(at.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
        }
        if (c.kind == StaleKind::OtherUser) {
            ASSERT_EQ(::chown(at.c_str(), 12345, 12345), 0);
        }
    }

    ProfileFile ini(q(path()));
    ini.writeString("s", "k", "v");
    ASSERT_TRUE(ini.save());
    ::close(lockFd);

    for (const StaleCase& c : table) {
        // symlink_status looks at the link itself; plain exists() would follow it and report on
        // the target.
        const bool there = std::filesystem::exists(std::filesystem::symlink_status(FDir.file(c.name)));
        EXPECT_EQ(there, !c.removed) << c.why << ": " << c.name;
    }
    EXPECT_EQ(readFile(FDir.file("elsewhere")), "kept");
    EXPECT_EQ(readFile(path()), "[s]\nk=v\n");
}

}  // namespace
