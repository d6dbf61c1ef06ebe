/*
 * Checks how text files are read, from raw bytes to lines. Two tables drive DecodeText, which
 * picks the encoding, and SplitLines, which cuts decoded text at its line ends. The ReadTextFile
 * tests then work on real paths in a temporary folder, checking both the returned status and the
 * text left in the out parameter.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "QtPrinters.h"
#include "TestFiles.h"
#include "base/TextFile.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

struct DecodeCase {
    const char* label;
    std::string bytes;
    const char* text;
    // GoogleTest finds this friend through argument-dependent lookup and names the case by its
    // label, not by a dump of the struct.
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }
};

class DecodeTextRule : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextRule, ReadsUtf8ElseCp932)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeText(QByteArray::fromStdString(c.bytes)), QString::fromUtf8(c.text)) << c.label;
}

// The three cp932 rows start with 0x83, 0x93 or 0x87. Those are continuation bytes in UTF-8 and
// cannot begin a character, so the UTF-8 reading fails at the first byte.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeTextRule,
    ::testing::Values(DecodeCase{"ascii", "song.mp3", "song.mp3"}, DecodeCase{"utf-8", "\xE6\x9B\xB2.mp3", "曲.mp3"},
                      DecodeCase{"utf-8 with BOM", "\xEF\xBB\xBF\xE6\x9B\xB2", "曲"},
                      // 0x5C as a second byte is part of the character, not a backslash.
                      DecodeCase{"cp932", "\x83\x5C\x83\x93\x83\x4F", "ソング"},
                      DecodeCase{"cp932 kanji", "\x93\xFA\x96\x7B\x8C\xEA \x95\x5C\x8E\xA6", "日本語 表示"},
                      DecodeCase{"cp932 NEC row", "\x87\x40", "①"}, DecodeCase{"empty", "", ""}));

// Only the first U+FEFF is the mark; a second is a character of the text
// (found by fuzzing: both were dropped, and a line after them changed kind).
TEST(DecodeText, KeepsAU_FEFFThatFollowsTheMark)
{
    // The expected mark is built from a QChar because QString::fromUtf8 would itself drop a
    // leading one.
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF\xEF\xBB\xBF[s]"), QString(QChar(0xFEFF)) + QStringLiteral("[s]"));
}

struct LinesCase {
    const char* label;
    const char* text;
    std::vector<const char*> lines;
    friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }
};

class SplitLinesRule : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SplitLinesRule, SplitsAtAnyLineEnd)
{
    QStringList expected;
    for (const char* line : GetParam().lines)
        expected.append(QString::fromUtf8(line));
    EXPECT_EQ(SplitLines(QString::fromUtf8(GetParam().text)), expected) << GetParam().label;
}

// A line end closes a line and opens none, so "a\nb\n" gives two lines and empty text gives none.
// CR LF counts as one end: in "a\r\r\nb" the first CR ends "a" and the CR LF after it ends an
// empty line.
INSTANTIATE_TEST_SUITE_P(LineEnds, SplitLinesRule,
                         ::testing::Values(LinesCase{"lf", "a\nb\n", {"a", "b"}},
                                           LinesCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                                           LinesCase{"cr", "a\rb\r", {"a", "b"}},
                                           LinesCase{"mixed", "a\r\n\nb\rc", {"a", "", "b", "c"}},
                                           LinesCase{"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
                                           LinesCase{"no end", "a", {"a"}}, LinesCase{"empty", "", {}}));

TEST(ReadTextFile, ReadsAndDecodesAWholeFile)
{
    TempDir dir;
    // The mark promises UTF-8 but 0x93 breaks it; the mark must still be dropped when the rest is
    // read as CP932.
    writeFile(dir.file("a.txt"), "\xEF\xBB\xBFline1\r\n\x93\xFA");
    QString text;
    ASSERT_EQ(ReadTextFile(QString::fromStdString(dir.file("a.txt")), text), TextFileStatus::Read);
    // One file is one encoding: an invalid UTF-8 byte anywhere makes it CP932.
    EXPECT_EQ(text, QString::fromUtf8("line1\r\n日"));
}

TEST(ReadTextFile, RefusesWhatIsNoRegularFileWithoutBlocking)
{
    TempDir dir;
    QString text;
    EXPECT_EQ(ReadTextFile(QString::fromStdString(dir.file("none.txt")), text), TextFileStatus::Missing);
    EXPECT_EQ(ReadTextFile(QString::fromStdString(dir.file("none/none.txt")), text), TextFileStatus::Missing);
    // A folder exists, so it is Unreadable and not Missing.
    EXPECT_EQ(ReadTextFile(QString::fromStdString(dir.path().string()), text), TextFileStatus::Unreadable);
    // A FIFO with no writer would block a plain open for reading.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadTextFile(QString::fromStdString(dir.file("fifo")), text), TextFileStatus::Unreadable);
    EXPECT_TRUE(text.isEmpty());
}

TEST(ReadTextFile, RefusesAFileLargerThanTheCapAndReturnsNothing)
{
    TempDir dir;
    writeFile(dir.file("big.txt"), std::string(100, 'x'));
    QString text;
    // The cap is inclusive: 100 bytes are refused at 99 and read at 100. The refused call comes
    // first, while text is still empty, so a partial read would show.
    EXPECT_EQ(ReadTextFile(QString::fromStdString(dir.file("big.txt")), text, 99), TextFileStatus::TooLarge);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(ReadTextFile(QString::fromStdString(dir.file("big.txt")), text, 100), TextFileStatus::Read);
    EXPECT_EQ(text.size(), 100);
}

}  // namespace
