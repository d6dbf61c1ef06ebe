// A file of any kind handed to the import: the kind told from its bytes, and
// every file that is none of them refused with a word for why, within a
// hard size cap and without waiting on anything but a regular file.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "EqFiles.h"
#include "TestFiles.h"
#include "presets/EqFile.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

struct KindCase {
    const char* name;
    // Often at odds with the content on purpose, since the bytes and not the extension have to
    // decide.
    std::string fileName;
    std::string bytes;
    EqFileFault fault;
    // Curves expected from the file; a refused file must give 0, not the part read before the
    // fault.
    size_t curves;
};

// GoogleTest finds this by the argument's type and prints the name, not the raw bytes, which may
// be binary or a million characters long. The names may contain spaces because they are not used
// as test names.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class EqFileKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(EqFileKinds, AreToldFromTheBytes)
{
    const KindCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file(c.fileName), c.bytes);
    const EqFileRead read = ReadEqFile(QString::fromStdString(dir.file(c.fileName)));
    EXPECT_EQ(read.fault, c.fault) << read.detail.toStdString();
    EXPECT_EQ(read.curves.size(), c.curves);
}

std::string manyLines(size_t count, const std::string& line)
{
    std::string text;
    // Room for each line and its newline: 300000 lines of "1" take 600000 bytes, reserved once.
    text.reserve(count * (line.size() + 1));
    for (size_t i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

// A library with the same curve twice counts 2, so equal curves are not merged. The binary case
// passes its length of 4 because the bytes start with a NUL, which would otherwise end the string
// at once and make the file empty. 1e308 is still a finite double, so refusing it takes a range
// check and not only a test for infinity. The 300000 lines are numbers, but far too many for a
// curve, and count as the wrong kind.
INSTANTIATE_TEST_SUITE_P(
    Files, EqFileKinds,
    ::testing::Values(
        KindCase{"Winamp whatever its name", "rock.txt", testing_support::winampEqf({testing_support::winampRock()}),
                 EqFileFault::None, 1},
        KindCase{"a library", "winamp.q1",
                 testing_support::winampEqf({testing_support::winampRock(), testing_support::winampRock()}),
                 EqFileFault::None, 2},
        KindCase{"feq", "mine.feq", testing_support::kFeqText, EqFileFault::None, 1},
        KindCase{"feq numbers without the extension", "mine.txt", testing_support::kFeqText, EqFileFault::None, 1},
        KindCase{"GraphicEQ", "Headphone GraphicEQ.txt", testing_support::kGraphicEqText, EqFileFault::None, 1},
        KindCase{"GraphicEQ saved with a UTF-8 mark", "config.txt",
                 std::string("\xEF\xBB\xBF") + testing_support::kGraphicEqText, EqFileFault::None, 1},
        KindCase{"feq saved with a UTF-8 mark", "marked.feq", std::string("\xEF\xBB\xBF") + testing_support::kFeqText,
                 EqFileFault::None, 1},
        KindCase{"empty", "empty.feq", "", EqFileFault::Empty, 0},
        KindCase{"blanks only", "blank.txt", " \r\n\t\n", EqFileFault::Empty, 0},
        KindCase{"a million blank lines", "lines.feq", std::string(1000000, '\n'), EqFileFault::Empty, 0},
        KindCase{"binary", "noise.feq", testing_support::randomBytes(4096, 7), EqFileFault::Binary, 0},
        KindCase{"binary with an equaliser's extension", "noise.eqf", std::string("\0\1\2\3", 4), EqFileFault::Binary,
                 0},
        KindCase{"a playlist", "list.feq", "[playlist]\nFile1=a.mp3\nNumberOfEntries=1\n", EqFileFault::WrongKind, 0},
        KindCase{"text of another kind", "notes.txt", "turn the bass up\n", EqFileFault::WrongKind, 0},
        KindCase{"a curve too many lines long", "long.txt", manyLines(300000, "1"), EqFileFault::WrongKind, 0},
        KindCase{"1e308", "big.feq", manyLines(17, "0") + "1e308\n", EqFileFault::BadValue, 0},
        KindCase{"NaN", "nan.txt", "GraphicEQ: 20 NaN; 100 0\n", EqFileFault::BadValue, 0},
        KindCase{"cut Winamp", "cut.eqf", testing_support::winampEqf({testing_support::winampRock()}).substr(0, 200),
                 EqFileFault::Cut, 0}));

// A hundred megabytes are refused from the size alone: nothing is read.
TEST(EqFile, HugeFileIsRefusedWithoutReadingIt)
{
    TempDir dir;
    const std::string path = dir.file("huge.feq");
    // The temporary stream creates the file, and the comma passes the path on to be resized to
    // 104857600 bytes. The file grows with zeros, without the test writing them.
    std::filesystem::resize_file((std::ofstream(path), path), 100u << 20);
    const EqFileRead read = ReadEqFile(QString::fromStdString(path));
    // Zeros are not text, so a fault of Huge and not Binary shows that the size is judged before
    // the content.
    EXPECT_EQ(read.fault, EqFileFault::Huge);
}

TEST(EqFile, JustUnderTheCapIsRead)
{
    TempDir dir;
    const std::string text = testing_support::kGraphicEqText;
    const std::string path = dir.file("padded.txt");
    // Newlines fill the file to exactly kMaxEqFileBytes, which is still accepted, so the cap is
    // inclusive. The second write is one byte longer and must be refused. Trailing blank lines do
    // not change what the text is read as.
    writeFile(path, text + std::string(size_t(kMaxEqFileBytes) - text.size(), '\n'));
    EXPECT_EQ(ReadEqFile(QString::fromStdString(path)).fault, EqFileFault::None);
    writeFile(path, text + std::string(size_t(kMaxEqFileBytes) - text.size() + 1, '\n'));
    EXPECT_EQ(ReadEqFile(QString::fromStdString(path)).fault, EqFileFault::Huge);
}

// A FIFO nobody writes would hold a reader for ever; a folder is no file.
TEST(EqFile, WhatIsNoRegularFileIsUnreadable)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo.feq");
    // If the FIFO were not created, the read would fail as for a missing file and the check below
    // would pass for the wrong reason.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A plain blocking open would wait here for a writer, so a mistake shows as a hanging test and
    // not as a failed check.
    EXPECT_EQ(ReadEqFile(QString::fromStdString(fifo)).fault, EqFileFault::Unreadable);
    EXPECT_EQ(ReadEqFile(QString::fromStdString(dir.path().string())).fault, EqFileFault::Unreadable);
    EXPECT_EQ(ReadEqFile(QString::fromStdString(dir.file("missing.feq"))).fault, EqFileFault::Unreadable);
}

}  // namespace
