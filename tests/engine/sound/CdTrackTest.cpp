// CD tracks named by .cda files, read from a cue/bin image the test makes:
// two audio tracks of known tones standing in for a disc in a drive.

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "CdImage.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;

namespace {

using testing_support::amplitudeAt;

// A second holds 75 sectors, so a sector is 44100 / 75 = 588 frames; at four bytes a frame (two
// 16-bit samples) that makes 588 * 4 = 2352 bytes.
constexpr int kSectorFrames = 588;
constexpr int kSectorBytes = 2352;

using testing_support::cdaRecord;
using testing_support::CdTrack;

// Track 1: 1 s of 440 Hz at a quarter of full scale; track 2: 1.6 s of
// 1000 Hz at half.
const std::vector<CdTrack> kTracks{{440.0, 0.25, 75}, {1000.0, 0.5, 120}};

// Each test gets its own folder, disc image and library. The output is manual, so playback moves
// on only by the frames a test renders, and positions can be checked exactly.
class CdTracks : public ::testing::Test {
protected:
    CdTracks() : lib(manualOutputFactory())
    {
        lib.Init(-1, 44100, 0, nullptr);
        lib.SetConfigString(CONFIG_CD_DEVICE, testing_support::writeCdImage(dir.path().string(), kTracks));
    }

    std::string cda(int track) const { return testing_support::cdaPath(dir.path().string(), track); }
    // The cast holds only because the constructor gave the library the manual output factory.
    std::vector<float> render(int frames) { return static_cast<ManualOutput*>(lib.output())->render(frames); }

    // Declared before lib, so the folder is there when the constructor writes the image and
    // outlives the library that reads from it.
    testing_support::TempDir dir;
    SoundLibrary lib;
};

class EachTrack : public CdTracks, public ::testing::WithParamInterface<int> {};

TEST_P(EachTrack, PlaysItsToneForItsLength)
{
    const int number = GetParam();
    const CdTrack& t = kTracks[size_t(number) - 1];
    const uint32_t h = lib.CD_StreamCreateFile(cda(number), SAMPLE_FX);
    ASSERT_NE(h, 0u);
    // Lengths and positions count 16-bit stereo bytes, though rendering yields floats: track 1 is
    // 75 * 2352 = 176400.
    EXPECT_EQ(lib.ChannelGetLength(h), int64_t(t.sectors) * kSectorBytes);
    EXPECT_FLOAT_EQ(lib.ChannelBytes2Seconds(h, lib.ChannelGetLength(h)), float(t.sectors) / 75.0f);
    EXPECT_LT(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), 0) << "a disc has no download";
    ASSERT_TRUE(lib.ChannelPlay(h, false));

    const auto start = render(22050);
    EXPECT_EQ(lib.ChannelGetPosition(h), 22050 * 4);
    EXPECT_NEAR(amplitudeAt(start, t.hz), t.amplitude, 0.005);
    // One channel's peak sits in each 16-bit half, with 32768 as full scale: track 2 at 0.5 should
    // read about 16384 in both.
    const uint32_t level = lib.ChannelGetLevel(h);
    EXPECT_NEAR(double(level & 0xffff), 32768 * t.amplitude, 200.0);
    EXPECT_NEAR(double(level >> 16), 32768 * t.amplitude, 200.0);

    // Renders what is left and 2048 frames more, so the end is surely passed: for track 2, 120 *
    // 588 - 22050 = 48510 frames remain. The position then stays at the length instead of going
    // back to zero.
    render(t.sectors * kSectorFrames - 22050 + 2048);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_EQ(lib.ChannelGetPosition(h), lib.ChannelGetLength(h));
}

INSTANTIATE_TEST_SUITE_P(Disc, EachTrack, ::testing::Values(1, 2));

TEST_F(CdTracks, SeekLandsOnTheSampleAndPlaysOnToTheEnd)
{
    const uint32_t h = lib.CD_StreamCreateFile(cda(2), SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    render(4410);
    ASSERT_TRUE(lib.ChannelSetPosition(h, lib.ChannelSeconds2Bytes(h, 1.0f)));
    EXPECT_EQ(lib.ChannelGetPosition(h), 44100 * 4);
    // Track 2 has 70560 frames and the seek went to 44100, so 26460 remain and the other 17640
    // rendered here lie past the end.
    const auto rest = render(44100);
    // 0.6 s were left: sound until then, silence after.
    const size_t tail = 26460;
    EXPECT_NEAR(amplitudeAt(std::vector<float>(rest.begin(), rest.begin() + tail * 2), 1000), 0.5, 0.005);
    EXPECT_EQ(*std::max_element(rest.begin() + (tail + 1) * 2, rest.end()), 0.0f);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
}

TEST_F(CdTracks, AutoFreeTrackGoesWhenItEnds)
{
    const uint32_t h = lib.CD_StreamCreateFile(cda(1), STREAM_AUTOFREE | SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    render(75 * kSectorFrames + 2048);
    // The handle itself is gone once the track ends: its length reads -1 and there is nothing left
    // to free.
    EXPECT_EQ(lib.ChannelGetLength(h), -1);
    EXPECT_FALSE(lib.StreamFree(h));
}

TEST_F(CdTracks, WhatIsNoTrackFailsCleanly)
{
    EXPECT_EQ(lib.CD_StreamCreateFile(dir.file("none.cda"), 0), 0u);
    EXPECT_EQ(lib.CD_StreamCreateFile(dir.path().string(), 0), 0u);
    const std::string good = testing_support::readFile(cda(2));
    // The first four spoil a good record in one place each: a byte too few, a byte too many, the
    // tag at offset 0, the form type at offset 8. The others are well formed but name a track the
    // disc lacks; track 3 would start at sector 75 + 120 = 195, just where the audio ends.
    const std::pair<const char*, std::string> bad[] = {
        {"short.cda", good.substr(0, 43)},     {"long.cda", good + '\0'},
        {"riff.cda", "RIFX" + good.substr(4)}, {"cdda.cda", good.substr(0, 8) + "WAVE" + good.substr(12)},
        {"zero.cda", cdaRecord(0, 0, 75)},     {"three.cda", cdaRecord(3, 195, 75)},  // the disc has two tracks
        {"high.cda", cdaRecord(100, 0, 75)},
    };
    for (const auto& [name, bytes] : bad) {
        testing_support::writeFile(dir.file(name), bytes);
        EXPECT_EQ(lib.CD_StreamCreateFile(dir.file(name), 0), 0u) << name;
    }
    // Track 2 is on the disc, yet an address is not taken as a name for it.
    EXPECT_EQ(lib.CD_StreamCreateFile("http://127.0.0.1:9/Track02.cda", 0), 0u);
}

TEST_F(CdTracks, MissingImageOrDriveFailsCleanly)
{
    lib.SetConfigString(CONFIG_CD_DEVICE, dir.file("missing.cue"));
    EXPECT_EQ(lib.CD_StreamCreateFile(cda(1), 0), 0u);
    lib.SetConfigString(CONFIG_CD_DEVICE, dir.file("disc.bin"));  // no cue: no tracks known
    EXPECT_EQ(lib.CD_StreamCreateFile(cda(1), 0), 0u);
    lib.SetConfigString(CONFIG_CD_DEVICE, "/dev/null");
    EXPECT_EQ(lib.CD_StreamCreateFile(cda(1), 0), 0u);
}

// The default drive: this machine has none, or none with a disc in it.
TEST_F(CdTracks, NoDiscInTheDefaultDriveFailsCleanly)
{
    // With a drive present the result would hang on what is in it, so the device's mere existence
    // skips the test.
    for (const char* drive : {"/dev/cdrom", "/dev/sr0", "/dev/sr1"})
        if (std::filesystem::exists(drive))
            GTEST_SKIP() << "a CD drive is here: " << drive;
    lib.SetConfigString(CONFIG_CD_DEVICE, "");
    EXPECT_EQ(lib.CD_StreamCreateFile(cda(1), 0), 0u);
}

}  // namespace
