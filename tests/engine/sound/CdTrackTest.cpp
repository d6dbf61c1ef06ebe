// CD tracks named by .cda files, read from a cue/bin image the test makes:
// two audio tracks of known tones standing in for a disc in a drive.

#include <cmath>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;

namespace {

constexpr int kSectorFrames = 588;
constexpr int kSectorBytes = 2352;

struct Track {
    double hz;
    double amplitude;
    int sectors;
};

// Track 1: 1 s of 440 Hz at a quarter of full scale; track 2: 1.6 s of
// 1000 Hz at half.
const Track kTracks[] = {{440.0, 0.25, 75}, {1000.0, 0.5, 120}};

void put16(std::string& out, unsigned v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void putMsf(std::string& out, uint32_t sectors)
{
    out += char(sectors % 75);
    out += char(sectors / 75 % 60);
    out += char(sectors / 75 / 60);
    out += char(0);
}

// The 44-byte record a desktop shows for each track of an audio disc.
std::string cdaRecord(int track, uint32_t start, uint32_t length)
{
    std::string r = "RIFF";
    put32(r, 36);
    r += "CDDAfmt ";
    put32(r, 24);
    put16(r, 1);
    put16(r, unsigned(track));
    put32(r, 0x1234abcd);
    put32(r, start);
    put32(r, length);
    putMsf(r, start + 150);
    putMsf(r, length);
    return r;
}

class CdTracks : public ::testing::Test {
protected:
    CdTracks() : lib(manualOutputFactory())
    {
        lib.Init(-1, 44100, 0, nullptr);
        std::string bin;
        std::string cue = "FILE \"disc.bin\" BINARY\n";
        uint32_t start = 0;
        for (int t = 0; t < 2; ++t) {
            const Track& k = kTracks[t];
            char line[96];
            std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02u:%02u:%02u\n", t + 1,
                          start / 75 / 60, start / 75 % 60, start % 75);
            cue += line;
            for (int i = 0; i < k.sectors * kSectorFrames; ++i) {
                const auto v = unsigned(int16_t(std::lround(32767 * k.amplitude * std::sin(2 * M_PI * k.hz * i / 44100))));
                put16(bin, v);
                put16(bin, v);
            }
            testing_support::writeFile(cda(t + 1), cdaRecord(t + 1, start, uint32_t(k.sectors)));
            start += uint32_t(k.sectors);
        }
        testing_support::writeFile(dir.file("disc.bin"), bin);
        testing_support::writeFile(dir.file("disc.cue"), cue);
        lib.SetConfigString(CONFIG_CD_DEVICE, dir.file("disc.cue"));
    }

    std::string cda(int track) const { return dir.file("Track" + std::to_string(track) + ".cda"); }
    std::vector<float> render(int frames) { return static_cast<ManualOutput*>(lib.output())->render(frames); }

    static double amplitudeAt(const std::vector<float>& s, double hz)
    {
        double re = 0, im = 0;
        size_t n = 0;
        for (size_t i = 0; i < s.size(); i += 2, ++n) {
            re += s[i] * std::cos(2 * M_PI * hz * double(n) / 44100);
            im += s[i] * std::sin(2 * M_PI * hz * double(n) / 44100);
        }
        return n ? 2.0 * std::hypot(re, im) / double(n) : 0.0;
    }

    testing_support::TempDir dir;
    SoundLibrary lib;
};

class EachTrack : public CdTracks, public ::testing::WithParamInterface<int> {};

TEST_P(EachTrack, PlaysItsToneForItsLength)
{
    const int number = GetParam();
    const Track& t = kTracks[number - 1];
    const uint32_t h = lib.CD_StreamCreateFile(cda(number), SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.ChannelGetLength(h), int64_t(t.sectors) * kSectorBytes);
    EXPECT_FLOAT_EQ(lib.ChannelBytes2Seconds(h, lib.ChannelGetLength(h)), float(t.sectors) / 75.0f);
    EXPECT_LT(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), 0) << "a disc has no download";
    ASSERT_TRUE(lib.ChannelPlay(h, false));

    const auto start = render(22050);
    EXPECT_EQ(lib.ChannelGetPosition(h), 22050 * 4);
    EXPECT_NEAR(amplitudeAt(start, t.hz), t.amplitude, 0.005);
    const uint32_t level = lib.ChannelGetLevel(h);
    EXPECT_NEAR(double(level & 0xffff), 32768 * t.amplitude, 200.0);
    EXPECT_NEAR(double(level >> 16), 32768 * t.amplitude, 200.0);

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
    EXPECT_EQ(lib.ChannelGetLength(h), -1);
    EXPECT_FALSE(lib.StreamFree(h));
}

TEST_F(CdTracks, WhatIsNoTrackFailsCleanly)
{
    EXPECT_EQ(lib.CD_StreamCreateFile(dir.file("none.cda"), 0), 0u);
    EXPECT_EQ(lib.CD_StreamCreateFile(dir.path().string(), 0), 0u);
    const std::string good = testing_support::readFile(cda(2));
    const std::pair<const char*, std::string> bad[] = {
        {"short.cda", good.substr(0, 43)},
        {"long.cda", good + '\0'},
        {"riff.cda", "RIFX" + good.substr(4)},
        {"cdda.cda", good.substr(0, 8) + "WAVE" + good.substr(12)},
        {"zero.cda", cdaRecord(0, 0, 75)},
        {"three.cda", cdaRecord(3, 195, 75)},   // the disc has two tracks
        {"high.cda", cdaRecord(100, 0, 75)},
    };
    for (const auto& [name, bytes] : bad) {
        testing_support::writeFile(dir.file(name), bytes);
        EXPECT_EQ(lib.CD_StreamCreateFile(dir.file(name), 0), 0u) << name;
    }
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
    for (const char* drive : {"/dev/cdrom", "/dev/sr0", "/dev/sr1"})
        if (std::filesystem::exists(drive))
            GTEST_SKIP() << "a CD drive is here: " << drive;
    lib.SetConfigString(CONFIG_CD_DEVICE, "");
    EXPECT_EQ(lib.CD_StreamCreateFile(cda(1), 0), 0u);
}

}  // namespace
