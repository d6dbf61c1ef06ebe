/*
 * Checks the rules that cut a path into folder, name and extension, raise ASCII letters, trim
 * control characters, and turn file URIs into local paths and back. The tables run one test per
 * row, and each row type's PrintTo puts the row's input text into the test output. URI results are
 * compared as raw bytes, because a file name on disk need not be valid UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "QtPrinters.h"
#include "base/FileNameCodec.h"
#include "base/NameKind.h"
#include "base/PathRules.h"

namespace {

// The folder keeps its last slash and the extension its dot, so in each row folder + name gives
// back the path, and so does withoutExt + ext.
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

// A dot counts only after the last slash: "/music/dir.d/file" has no extension. A backslash does
// not separate, so "C:\\Music\\a.mp3" is one whole name with an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathParts,
    ::testing::Values(PartsCase{"/music/Song.mp3", "/music/", "Song.mp3", ".mp3", "/music/Song"},
                      PartsCase{"/music/a.b.MP3", "/music/", "a.b.MP3", ".MP3", "/music/a.b"},
                      PartsCase{"/music/dir.d/file", "/music/dir.d/", "file", "", "/music/dir.d/file"},
                      PartsCase{"song", "", "song", "", "song"},
                      PartsCase{"tune.mpga", "", "tune.mpga", ".mpga", "tune"}, PartsCase{"/", "/", "", "", "/"},
                      PartsCase{"/music/", "/music/", "", "", "/music/"},
                      PartsCase{"C:\\Music\\a.mp3", "", "C:\\Music\\a.mp3", ".mp3", "C:\\Music\\a"},
                      PartsCase{"/曲/テスト.ogg", "/曲/", "テスト.ogg", ".ogg", "/曲/テスト"},
                      PartsCase{"", "", "", "", ""}));

TEST(UpperCaseAscii, ChangesOnlyAToZ)
{
    // A Unicode upper-casing would also change the umlauts and the full-width m, and would make
    // "SS" of ß; here they must come back as they were.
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

// Code 0x7F is above 32 and stays, as does the blank inside "a b". A text of nothing but blanks
// and tabs ends up empty.
INSTANTIATE_TEST_SUITE_P(Texts, TrimControlRule,
                         ::testing::Values(TrimCase{"  song.mp3  ", "song.mp3"}, TrimCase{"\t\r\n\x01x\x1f ", "x"},
                                           TrimCase{"a b", "a b"}, TrimCase{" \x7f ", "\x7f"},
                                           // An ideographic space is text, not a control character.
                                           TrimCase{"\u3000x\u3000", "\u3000x\u3000"}, TrimCase{" \t ", ""},
                                           TrimCase{"", ""}));

struct FileUriCase {
    const char* uri;
    std::string path;  // bytes of the local path it names; empty: none
    friend void PrintTo(const FileUriCase& c, std::ostream* os) { *os << '"' << c.uri << '"'; }
};

class FileUri : public ::testing::TestWithParam<FileUriCase> {};

// IsFileUri must hold even for the rows with an empty path: such a text is a file URI, yet it
// names no local file.
TEST_P(FileUri, NamesTheLocalPathOfItsDecodedBytes)
{
    const QString uri = QString::fromUtf8(GetParam().uri);
    EXPECT_TRUE(IsFileUri(uri));
    EXPECT_EQ(EncodeFileName(LocalPathOfFileUri(uri)).toStdString(), GetParam().path) << GetParam().uri;
}

// The scheme and "localhost" match in either case, and "#" and "?" belong to the name. A "%"
// without two hex digits stays as text, as in "50%zz%4". Another host, a path without a leading
// slash or an encoded NUL gives an empty path.
INSTANTIATE_TEST_SUITE_P(
    Uris, FileUri,
    ::testing::Values(FileUriCase{"file:///home/u/Music/A%20B.mp3", "/home/u/Music/A B.mp3"},
                      FileUriCase{"file://localhost/a.mp3", "/a.mp3"}, FileUriCase{"FILE://LocalHost/a.mp3", "/a.mp3"},
                      FileUriCase{"file:/a/b.mp3", "/a/b.mp3"}, FileUriCase{" \tfile:///a.mp3 ", "/a.mp3"},
                      FileUriCase{"file:///%E3%81%82.mp3", "/\xE3\x81\x82.mp3"},
                      FileUriCase{"file:///%e3%81%82.mp3", "/\xE3\x81\x82.mp3"},
                      // Not UTF-8: the byte itself, as the disk holds it.
                      FileUriCase{"file:///J%FCrgen.mp3", "/J\xFCrgen.mp3"},
                      FileUriCase{"file:///\xE6\x9B\xB2.mp3", "/\xE6\x9B\xB2.mp3"},
                      FileUriCase{"file:///a%0Ab%5Cc%25", "/a\nb\\c%"}, FileUriCase{"file:///a#b?c.mp3", "/a#b?c.mp3"},
                      FileUriCase{"file:///50%zz%4", "/50%zz%4"}, FileUriCase{"file://server/share/a.mp3", ""},
                      FileUriCase{"file://localhost", ""}, FileUriCase{"file://", ""}, FileUriCase{"file:a.mp3", ""},
                      FileUriCase{"file:///a%00b.mp3", ""}));

TEST(FileUriOfPath, GivesBackTheSameNameAndEncodesWhatAUriPathCannotHold)
{
    // The name mixes a byte that is not UTF-8, a UTF-8 character, a line break and a final blank,
    // so each has to survive the way there and back.
    const QString name = DecodeFileName("/m/J\xFCrgen/a b\n%#?\\\xE3\x81\x82~(1);x=y:z@w.mp3 ");
    EXPECT_EQ(FileUriOfPath(name), "file:///m/J%FCrgen/a%20b%0A%25%23%3F%5C%E3%81%82~(1);x=y:z@w.mp3%20");
    EXPECT_EQ(LocalPathOfFileUri(FileUriOfPath(name)), name);
    // A path may contain "file:" further in; the leading slash makes it a path and not a URI.
    EXPECT_FALSE(IsFileUri("/file:/x"));
    EXPECT_FALSE(IsInternetAddress(FileUriOfPath(name)));
}

}  // namespace
