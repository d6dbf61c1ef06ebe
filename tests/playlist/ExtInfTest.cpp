// M3U track-information lines with titles from tags chosen: the title and
// length they give go to the entry after them; without it they stay
// comments (M3uReaderTest).

#include <gtest/gtest.h>

#include "PlaylistFixture.h"

namespace {

struct ExtInfCase {
    const char* name;
    const char* list;
    QStringList titles;
    QStringList lengths;
};

class ExtInf : public PlaylistFixture, public ::testing::WithParamInterface<ExtInfCase> {};

TEST_P(ExtInf, GivesTheNextEntryItsTitleAndLength)
{
    FList.ExtInfTitles = true;
    ASSERT_TRUE(FList.LoadM3U(writeList("a.m3u", GetParam().list)));
    EXPECT_EQ(FList.Titles, GetParam().titles);
    EXPECT_EQ(FList.Lengths, GetParam().lengths);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ExtInf,
    ::testing::Values(
        ExtInfCase{"Plain", "#EXTM3U\n#EXTINF:245,Artist - Title\nsong.mp3\n", {"Artist - Title"}, {"245"}},
        ExtInfCase{"OnlyTheNextEntry", "#EXTINF:245,Given\nsong.mp3\na.b.mp3\n", {"Given", "a.b"}, {"245", "0"}},
        ExtInfCase{"UnknownLength", "#EXTINF:-1,Live\nsong.mp3\n", {"Live"}, {"0"}},
        ExtInfCase{"Fraction", "#EXTINF:61.5,T\nsong.mp3\n", {"T"}, {"61"}},
        ExtInfCase{"EmptyTitle", "#EXTINF:12,\nsong.mp3\n", {"song"}, {"12"}},
        ExtInfCase{"NoComma", "#EXTINF:12\nsong.mp3\n", {"song"}, {"12"}},
        ExtInfCase{"Attributes", "#EXTINF:-1 tvg-name=\"a,b\" group=\"x\",Radio, One\nsong.mp3\n", {"Radio, One"}, {"0"}},
        ExtInfCase{"LowerCase", "#extinf:7,t\nsong.mp3\n", {"t"}, {"7"}},
        ExtInfCase{"HugeNumber", "#EXTINF:99999999999999999999,T\nsong.mp3\n", {"T"}, {"0"}},
        // A dropped entry takes its information with it.
        ExtInfCase{"DroppedEntry", "#EXTINF:5,Gone\ngone.mp3\nsong.mp3\n", {"song"}, {"0"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
