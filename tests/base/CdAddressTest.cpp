#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "base/CdAddress.h"

namespace {

struct ParseCase {
    const char* text;
    bool valid;
    const char* drive;
    int track;
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class CdAddressParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CdAddressParse, NamesTheDriveAndTrack)
{
    const ParseCase& c = GetParam();
    const std::optional<CdAddress> parsed = ParseCdAddress(QString::fromUtf8(c.text));
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!c.valid)
        return;
    EXPECT_EQ(parsed->drive, QString::fromUtf8(c.drive));
    EXPECT_EQ(parsed->track, c.track);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CdAddressParse,
    ::testing::Values(ParseCase{"cdda://", true, "", 0}, ParseCase{" CDDA:// ", true, "", 0},
                      ParseCase{"cdda://sr1", true, "/dev/sr1", 0}, ParseCase{"cdda://sr1/", true, "/dev/sr1", 0},
                      ParseCase{"cdda:///dev/sr1", true, "/dev/sr1", 0},
                      ParseCase{"cdda:///dev/sr1/", true, "/dev/sr1", 0},
                      ParseCase{"cdda://sr0/3", true, "/dev/sr0", 3}, ParseCase{"cdda://sr0/03", true, "/dev/sr0", 3},
                      ParseCase{"cdda:///dev/sr0/3", true, "/dev/sr0", 3}, ParseCase{"cdda:///3", true, "", 3},
                      ParseCase{"cdda://cdrom/99", true, "/dev/cdrom", 99},
                      ParseCase{"cdda:///home/me/My%20Disc.cue/2", true, "/home/me/My Disc.cue", 2},
                      ParseCase{"cdda:///home/me/disc.cue", true, "/home/me/disc.cue", 0},
                      // As a desktop file system names the tracks of a disc.
                      ParseCase{"cdda://sr0/Track%203.wav", true, "/dev/sr0", 3},
                      ParseCase{"cdda://sr0/track 12.WAV", true, "/dev/sr0", 12},
                      // What names no drive or no track.
                      ParseCase{"cdda://sr0/0", false, "", 0}, ParseCase{"cdda://sr0/100", false, "", 0},
                      ParseCase{"cdda://sr0/3/4", false, "", 0}, ParseCase{"cdda://sr0/a.wav", false, "", 0},
                      ParseCase{"cdda://../etc/3", false, "", 0}, ParseCase{"cdda://sr%30/3", false, "", 0},
                      ParseCase{"cdda:///dev/sr0%00/3", false, "", 0}, ParseCase{"cdda:sr0", false, "", 0},
                      ParseCase{"cdda:host=sr0/Track 3.wav", false, "", 0}, ParseCase{"/dev/sr0", false, "", 0},
                      ParseCase{"http://host/3", false, "", 0}));

struct RoundCase {
    const char* drive;
    int track;
    const char* address;
    friend void PrintTo(const RoundCase& c, std::ostream* os) { *os << '"' << c.drive << "\" " << c.track; }
};

class CdAddressOfTrack : public ::testing::TestWithParam<RoundCase> {};

// Written as other readers expect an address, and read back as it was.
TEST_P(CdAddressOfTrack, ReadsBackAsWritten)
{
    const RoundCase& c = GetParam();
    const QString address = CdAddressOf(QString::fromUtf8(c.drive), c.track);
    EXPECT_EQ(address, QString::fromUtf8(c.address));
    EXPECT_TRUE(IsCdAddress(address));
    EXPECT_EQ(ParseCdAddress(address), (CdAddress{QString::fromUtf8(c.drive), c.track}));
}

INSTANTIATE_TEST_SUITE_P(
    Drives, CdAddressOfTrack,
    ::testing::Values(RoundCase{"/dev/sr0", 3, "cdda://sr0/3"}, RoundCase{"/dev/cdrom", 0, "cdda://cdrom"},
                      RoundCase{"/dev/cdroms/cdrom0", 1, "cdda:///dev/cdroms/cdrom0/1"}, RoundCase{"", 2, "cdda:///2"},
                      RoundCase{"", 0, "cdda://"}, RoundCase{"/tmp/a b/disc.cue", 12, "cdda:///tmp/a%20b/disc.cue/12"},
                      RoundCase{"/tmp/ディスク.cue", 1, "cdda:///tmp/%E3%83%87%E3%82%A3%E3%82%B9%E3%82%AF.cue/1"},
                      RoundCase{"/media/cd/3", 0, "cdda:///media/cd/3/"},
                      RoundCase{"/media/cd/3", 4, "cdda:///media/cd/3/4"}));

TEST(CdTrackTitle, HasTwoDigits)
{
    EXPECT_EQ(CdTrackTitle(1), "Track 01");
    EXPECT_EQ(CdTrackTitle(42), "Track 42");
}

}  // namespace
