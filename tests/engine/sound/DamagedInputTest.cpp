// Damaged files through the library as the player opens them (a stream,
// else a tracker module), with the equaliser and reverb on: the inputs the
// fuzz targets found faults with, kept in tests/data/fuzz, and the faults
// themselves made on purpose. What is heard stays within full scale, and
// a damaged stretch does not spoil what follows it.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/decode/MpegFrames.h"

using namespace snd;
using testing_support::TempDir;

namespace {

using testing_support::randomBytes;

using testing_support::amplitudeAt;

class DamagedInput : public ::testing::Test {
protected:
    DamagedInput() : lib(manualOutputFactory()) { lib.Init(-1, 44100, 0, nullptr); }

    std::vector<float> render(int frames) { return static_cast<ManualOutput*>(lib.output())->render(frames); }

    // Opens the file as the player does, with the effects of a player whose
    // equaliser is raised high up and reverb is on; 0 when nothing opens.
    uint32_t open(const std::string& path)
    {
        music = false;
        uint32_t h = lib.StreamCreateFile(path, 0, 0, SAMPLE_FX);
        if (h == 0) {
            h = lib.MusicLoad(path, 0, 0, SAMPLE_FX, 0);
            music = true;
        }
        if (h != 0) {
            lib.FXSetParameters(lib.ChannelSetFX(h, FX_PARAMEQ, 0), ParamEqParams{8000.0f, 18.0f, 12.0f});
            lib.FXSetParameters(lib.ChannelSetFX(h, FX_REVERB, 0), ReverbParams{0.0f, -20.0f, 1200.0f, 0.1f});
        }
        return h;
    }

    // Samples that are no number or lie beyond full scale.
    static int outOfRange(const std::vector<float>& s)
    {
        int n = 0;
        for (float v : s)
            n += (v >= -1.0f && v <= 1.0f) ? 0 : 1;
        return n;
    }

    TempDir dir;
    SoundLibrary lib;
    bool music = false;
};

class FuzzFinding : public DamagedInput, public ::testing::WithParamInterface<const char*> {};

// Each input a fuzz target stopped on plays (or is refused) cleanly: the
// output stays within full scale, every reading is in range, and the
// channel ends and frees.
TEST_P(FuzzFinding, PlaysCleanly)
{
    const uint32_t h = open(testing_support::dataFile(std::string("fuzz/") + GetParam()));
    if (h == 0)
        return;
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    float fft[513];
    for (int i = 0; i < 40 && lib.ChannelIsActive(h) != Activity::Stopped; ++i) {
        const auto block = render(4096);
        ASSERT_EQ(outOfRange(block), 0) << "block " << i;
        EXPECT_LE(lib.ChannelGetLevel(h) & 0xffff, 32768u);
        EXPECT_LE(lib.ChannelGetLevel(h) >> 16, 32768u);
        ASSERT_GE(lib.ChannelGetData(h, fft, DATA_FFT1024), 0);
        for (float v : fft)
            ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped) << "still playing after 40 blocks";
    EXPECT_TRUE(music ? lib.MusicFree(h) : lib.StreamFree(h));
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzFinding, ::testing::Values("nan-samples.wav"));  // float WAV holding NaNs

// A float WAV with NaN, infinities and absurd values in the middle of a
// tone: silence (or full scale) there, and the tone is heard again after
// it, through filters whose state would otherwise be spoilt for good.
TEST_F(DamagedInput, NonFiniteSamplesDoNotSpoilWhatFollows)
{
    auto samples = testing_support::sine(1000, 1.0, 44100, 2, 0.5);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -3e38f};
    for (size_t i = 0; i < 200; ++i)
        samples[2 * 22050 + i] = bad[i % 5];
    const std::string path = dir.file("damaged.wav");
    testing_support::writeWav(path, samples, 44100, 2, 32, true);

    const uint32_t h = open(path);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = render(44100);
    EXPECT_EQ(outOfRange(heard), 0);
    const std::vector<float> end(heard.end() - 2 * 11025, heard.end());
    EXPECT_NEAR(amplitudeAt(end, 1000), 0.5, 0.1) << "the tone after the damage is not heard";
    EXPECT_LE(lib.ChannelGetLevel(h) & 0xffff, 32768u);
}

struct TailCase {
    const char* label;
    std::string (*tail)(const std::string& mp3);  // bytes after the whole file
};

std::ostream& operator<<(std::ostream& os, const TailCase& c)
{
    return os << c.label;
}

// Whole frames of the tone from within the file, each alone among
// random bytes: they look like MPEG audio, yet none follows another.
std::string loneFrames(const std::string& mp3)
{
    std::string tail;
    size_t at = mp3.size() / 4;
    while (static_cast<uint8_t>(mp3[at]) != 0xFF
           || !MpegHeader::parse(reinterpret_cast<const uint8_t*>(mp3.data() + at)))
        ++at;
    for (uint32_t i = 0; i < 40; ++i) {
        const auto h = MpegHeader::parse(reinterpret_cast<const uint8_t*>(mp3.data() + at));
        tail += randomBytes(2000 + 97 * i, i) + mp3.substr(at, size_t(h->bytes));
        at += size_t(h->bytes);
    }
    return tail + randomBytes(2000, 99);
}

class GarbageAfterTheSound : public DamagedInput, public ::testing::WithParamInterface<TailCase> {};

// What follows the last frame plays as nothing and counts for nothing: the
// track ends with its sound. (Random bytes after a song once played for
// twenty seconds as noise at -8 dBFS.)
TEST_P(GarbageAfterTheSound, IsNotHeardAndNotCounted)
{
    const std::string mp3 = testing_support::readFile(testing_support::dataFile("tone.mp3"));
    const std::string path = dir.file("song.mp3");
    testing_support::writeFile(path, mp3 + GetParam().tail(mp3));

    const uint32_t h = lib.StreamCreateFile(path, 0, 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.ChannelGetLength(h), 88200 * 4);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    std::vector<float> heard;
    while (lib.ChannelIsActive(h) == Activity::Playing && heard.size() < 2u * 44100 * 30) {
        const auto block = render(4096);
        heard.insert(heard.end(), block.begin(), block.end());
    }
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_EQ(lib.ChannelGetPosition(h), 88200 * 4);
    EXPECT_LE(heard.size() / 2, 88200u + 4096u) << "played on after the sound";
    double sum = 0;
    for (size_t i = 2 * 88200; i < heard.size(); ++i)
        sum += double(heard[i]) * heard[i];
    EXPECT_EQ(sum, 0.0) << "heard after the sound";
}

INSTANTIATE_TEST_SUITE_P(Mp3, GarbageAfterTheSound,
                         ::testing::Values(TailCase{"2 MB of random bytes",
                                                    [](const std::string&) { return randomBytes(2 << 20, 7); }},
                                           TailCase{"lone frames among random bytes", loneFrames},
                                           TailCase{"zeros, then random bytes", [](const std::string&) {
                                                        return std::string(300000, '\0') + randomBytes(300000, 8);
                                                    }}));

// Bytes that come a little at a time, as from a station at its own pace.
class Trickle : public ByteStream {
public:
    explicit Trickle(std::string bytes) : FBytes(std::move(bytes)) {}
    int read(uint8_t* buffer, int size) override
    {
        const int n = int(std::min<size_t>({size_t(size), size_t(100), FBytes.size() - FPos}));
        std::memcpy(buffer, FBytes.data() + FPos, size_t(n));
        FPos += size_t(n);
        return n;
    }
    int64_t seek(int64_t offset, int whence) override { return whence == SEEK_SET && offset == 0 ? 0 : -1; }
    int64_t size() const override { return -1; }
    int64_t filePosition(uint32_t) const override { return -1; }
    bool streamed() const override { return true; }
    size_t readSoFar() const { return FPos; }

private:
    std::string FBytes;
    size_t FPos = 0;
};

// A station's connection made again: the stream goes on from another
// place, mid-frame. The frames after the break are found from the few
// bytes that came, not after waiting for 16 kB more (seconds of a radio
// stream).
TEST(MpegResync, FindsTheFramesAfterABreakFromWhatCame)
{
    const std::string file = testing_support::readFile(testing_support::dataFile("tone-noxing.mp3"));
    const size_t cut = 5000;
    std::string stream = file.substr(0, cut);
    while (stream.size() < cut + 100000)
        stream += file;
    Trickle bytes(stream);
    MpegFrames frames(bytes);
    ASSERT_TRUE(frames.start(0));
    MpegFrames::Frame frame;
    while (frames.next(frame) && frame.offset < int64_t(cut)) {
    }
    ASSERT_GE(frame.offset, int64_t(cut));
    EXPECT_LT(bytes.readSoFar(), cut + 2000) << "read far ahead before giving the frame";
    int after = 1;
    while (after < 20 && frames.next(frame))
        ++after;
    EXPECT_EQ(after, 20);
}

}  // namespace
