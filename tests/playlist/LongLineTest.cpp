// A playlist file whose one line is an address of 10 MB, among ordinary
// lines: read at once, in one pass, the entries around it kept.

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "PlaylistFixture.h"

namespace {

const std::string kAddress = "http://server/";
const size_t kLineBytes = 10'000'000;

std::string longAddress()
{
    std::string line = kAddress;
    line.append(kLineBytes - kAddress.size(), 'a');
    return line;
}

using LongLine = PlaylistFixture;

TEST_F(LongLine, M3uKeepsTheWholeLine)
{
    const QString m3u = writeList("long.m3u", "#EXTM3U\nsong.mp3\n" + longAddress() + "\nsub/a.mp3\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(FList.LoadM3U(m3u));
    EXPECT_LT(clock.elapsed(), 3000) << "reading a 10 MB line";
    ASSERT_EQ(FList.Count(), 3);
    EXPECT_EQ(FList.Files[1].size(), qsizetype(kLineBytes));
    EXPECT_EQ(FList.Titles[1].size(), qsizetype(kLineBytes - kAddress.size()));
    EXPECT_EQ(FList.Files[2], at("lists/sub/a.mp3"));
}

// A value of the settings-file form is read as its first 2047 bytes, but a
// File value whole: a path or address is never cut.
TEST_F(LongLine, PlsReadsAFileValueWholeAndCutsOtherValues)
{
    const QString pls =
        writeList("long.pls", "[playlist]\nFile1=song.mp3\nFile2=" + longAddress() + "\nTitle2=" + longAddress()
                                  + "\nFile3=sub/a.mp3\n"
                                    "NumberOfEntries=3\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(FList.LoadPLS(pls));
    EXPECT_LT(clock.elapsed(), 3000) << "reading two 10 MB lines";
    ASSERT_EQ(FList.Count(), 3);
    EXPECT_EQ(FList.Files[1].size(), qsizetype(kLineBytes));
    EXPECT_EQ(FList.Titles[1].size(), 2047);
    EXPECT_EQ(FList.Files[2], at("lists/sub/a.mp3"));
}

}  // namespace
