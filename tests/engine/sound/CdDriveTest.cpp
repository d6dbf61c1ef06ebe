// Discs read through the drive library from a cue/bin image the test makes:
// the table of contents with its CD-Text and a data track, tracks opened by
// number and read sample for sample through the paranoia reader, what is
// never opened as a drive, and a disc that goes away while it plays.

#include <sys/stat.h>

#include <cdio/cdio.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "CdImage.h"
#include "TestFiles.h"
#include "engine/sound/CdDrive.h"
#include "engine/sound/CdSource.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;

namespace {

using testing_support::CdTrack;

constexpr int kSectorFrames = 588;

// Three audio tracks, the second without a performer of its own and the
// third without CD-Text, then a data track.
const std::vector<CdTrack> kDisc{
    {440.0, 0.25, 75, false, "Ann Example", "First Light"},
    {1000.0, 0.5, 120, false, "", "Second Wind"},
    {660.0, 0.3, 150},
    {0.0, 0.0, 90, true},
};

class CdDrive : public ::testing::Test {
protected:
    CdDrive() : cue(testing_support::writeCdImage(dir.path().string(), kDisc, {"The Examples", "Test Disc"})) {}

    testing_support::TempDir dir;
    const std::string cue;
};

TEST_F(CdDrive, ReadsTheTableWithItsCdTextAndDataTrack)
{
    CdDiscInfo disc;
    ASSERT_TRUE(readCdDisc(cue, disc));
    EXPECT_EQ(disc.drive, cue);
    EXPECT_EQ(disc.performer, "The Examples");
    EXPECT_EQ(disc.title, "Test Disc");
    ASSERT_EQ(disc.tracks.size(), kDisc.size());
    for (size_t i = 0; i < kDisc.size(); ++i) {
        const CdTrackInfo& t = disc.tracks[i];
        EXPECT_EQ(t.number, int(i + 1));
        EXPECT_EQ(t.audio, !kDisc[i].data) << "track " << t.number;
        EXPECT_EQ(t.sectors, kDisc[i].sectors) << "track " << t.number;
        EXPECT_EQ(t.performer, kDisc[i].performer) << "track " << t.number;
        EXPECT_EQ(t.title, kDisc[i].title) << "track " << t.number;
    }
}

class EachAudioTrack : public CdDrive, public ::testing::WithParamInterface<int> {};

// Through the reader's overlapped, verified reads every sample is the one
// on the disc, from the start and after a seek into the middle of a sector.
TEST_P(EachAudioTrack, ReadsEverySampleAsWritten)
{
    const int number = GetParam();
    const CdTrack& t = kDisc[size_t(number) - 1];
    auto source = CdSource::openTrack(cue, number);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->lengthFrames(), int64_t(t.sectors) * kSectorFrames);
    const auto frames = int(source->lengthFrames());
    for (const int from : {0, frames / 2 + 17}) {
        ASSERT_EQ(source->seek(from), from);
        std::vector<float> out(size_t(frames) * 2 + 64);
        int got = 0;
        while (const int n = source->read(out.data() + size_t(got) * 2, 1000))
            got += n;
        ASSERT_EQ(got, frames - from);
        int wrong = 0;
        for (int i = 0; i < got; ++i) {
            const float expected = float(testing_support::cdSample(t, from + i)) / 32768.0f;
            wrong += out[size_t(i) * 2] != expected || out[size_t(i) * 2 + 1] != expected;
        }
        EXPECT_EQ(wrong, 0) << "frames that differ from the disc, reading track " << number << " from " << from;
    }
}

INSTANTIATE_TEST_SUITE_P(Disc, EachAudioTrack, ::testing::Values(1, 2, 3));

TEST_F(CdDrive, OpensNoTrackThatIsNotAudio)
{
    for (const int number : {0, 4, 5, 99, -1})
        EXPECT_FALSE(CdSource::openTrack(cue, number)) << "track " << number;
}

// Only a block device or an image file is handed to the drive library: a
// pipe named like an image is never opened (it would block the reader),
// nor any other device or file.
TEST_F(CdDrive, OpensOnlyDrivesAndImageFiles)
{
    const std::string pipe = dir.file("pipe.cue");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("folder.cue"));
    for (const std::string& device : {pipe, dir.file("folder.cue"), dir.file("disc.bin"), dir.file("none.cue"),
                                      std::string("/dev/null"), std::string("/dev/zero"), std::string("/dev")}) {
        CdIo_t* cd = openCdDrive(device);
        EXPECT_EQ(cd, nullptr) << device;
        if (cd)
            cdio_destroy(cd);
        CdDiscInfo disc;
        EXPECT_FALSE(readCdDisc(device, disc)) << device;
        EXPECT_FALSE(CdSource::openTrack(device, 1)) << device;
    }
}

// A disc that goes away while a track plays (here its image loses its
// data) ends the track as a failed read: after what the reader holds (it
// reads well ahead, so a minute's track), long before its end.
TEST_F(CdDrive, DiscTakenOutWhilePlayingEndsTheTrack)
{
    const int seconds = 60;
    const std::string longCue = testing_support::writeCdImage(dir.path().string(), {{440.0, 0.5, 75 * seconds}});
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, 44100, 0, nullptr);
    const uint32_t h = lib.CD_StreamCreate(longCue, 1, 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    auto* output = static_cast<ManualOutput*>(lib.output());
    EXPECT_NEAR(testing_support::amplitudeAt(output->render(22050), 440), 0.5, 0.005);
    std::filesystem::resize_file(dir.file("disc.bin"), 0);
    const auto start = std::chrono::steady_clock::now();
    int playedMs = 500;
    while (lib.ChannelIsActive(h) == Activity::Playing && playedMs < 2 * seconds * 1000) {
        output->render(441);
        playedMs += 10;
    }
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_LT(playedMs, seconds * 1000 * 3 / 4) << "ms played of the " << seconds << " s track";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the reader kept retrying";
}

TEST_F(CdDrive, TrackOfTheConfiguredDriveByNumber)
{
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, 44100, 0, nullptr);
    lib.SetConfigString(CONFIG_CD_DEVICE, cue);
    const uint32_t h = lib.CD_StreamCreate("", 2, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.ChannelGetLength(h), 120 * kSectorFrames * 4);
    EXPECT_EQ(lib.CD_StreamCreate("", 4, 0), 0u) << "the data track opened";
    lib.SetConfigString(CONFIG_CD_DEVICE, dir.file("none.cue"));
    EXPECT_EQ(lib.CD_StreamCreate("", 2, 0), 0u);
}

}  // namespace
