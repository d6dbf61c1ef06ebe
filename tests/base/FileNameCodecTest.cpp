// Names read from the disk turn into text and back into the same bytes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "TestFiles.h"
#include "base/FileNameCodec.h"

namespace {

class FileNameRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(FileNameRoundTrip, GivesTheSameBytes)
{
    const QByteArray bytes(GetParam());
    EXPECT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes);
}

INSTANTIATE_TEST_SUITE_P(Names, FileNameRoundTrip,
                         ::testing::Values("plain.mp3", "/音楽/曲.mp3", "\xff", "bad\xff\xfename\x80.wav",
                                           "\xc3",              // cut sequence
                                           "\xc0\xaf",          // overlong '/'
                                           "\xed\xb2\x80",      // an encoded surrogate
                                           "\xf4\x90\x80\x80",  // past U+10FFFF
                                           "ok\xf0\x9f\x8e\xb5\xe2", "\xe3\x81\x82\x80\xe3\x81",
                                           // A byte order mark is a character of the name, not a mark to drop,
                                           // at the start or after bytes that are not UTF-8 (found by fuzzing).
                                           "\xef\xbb\xbfname.mp3", "\xef\xbb\xbf\xff.mp3",
                                           "  ft/tujips\xef\xbb\xbf.\xbb\xbf"));

TEST(FileNameCodec, ValidUtf8DecodesAsUsual)
{
    EXPECT_EQ(DecodeFileName("/音楽/曲.mp3"), QStringLiteral("/音楽/曲.mp3"));
    EXPECT_EQ(EncodeFileName(QStringLiteral("/音楽/🎵.mp3")), QByteArray("/音楽/🎵.mp3"));
}

TEST(FileNameCodec, QtsOwnRoundTripWouldLoseTheBytes)
{
    // Why the codec exists: these bytes do not survive QString otherwise.
    const QByteArray bytes("t\xfe\x80.wav");
    EXPECT_NE(QString::fromUtf8(bytes).toUtf8(), bytes);
    EXPECT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes);
}

TEST(FileNameCodec, DecodedNameOpensTheFile)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("t\xfe\x80.wav");
    testing_support::writeFile(path, "data");
    const QString name = DecodeFileName(QByteArray::fromStdString(path));
    const int fd = ::open(EncodeFileName(name).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
}

}  // namespace
