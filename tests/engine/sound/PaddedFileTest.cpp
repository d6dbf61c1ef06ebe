// Files followed by a long run of zeros, as a download that preallocated
// its file and did not finish leaves them, and files of nothing but zeros
// or random bytes under an audio name. Opening one is quick whatever its
// size (it happens on the window's thread), the length counts the sound
// only, and playing ends where the sound does.

#include <chrono>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;
using testing_support::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// Far more than any open takes; the zeros held it 4 to 60 s.
constexpr double kOpenMs = 1500;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
constexpr int64_t kTail = int64_t(512) << 20;

// The bytes, then `zeros` zero bytes that take no room on disk.
void writePadded(const std::string& path, const std::string& bytes, int64_t zeros)
{
    testing_support::writeFile(path, bytes);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, off_t(int64_t(bytes.size()) + zeros)), 0);
    ::close(fd);
}

std::string fixture(const char* name)
{
    return testing_support::readFile(testing_support::dataFile(name));
}

std::string oneSecondWav(const TempDir& dir)
{
    const std::string path = dir.file("sound.wav");
    testing_support::writeWav(path, testing_support::sine(1000, 1.0, 44100, 2, 0.5), 44100, 2);
    return testing_support::readFile(path);
}

struct PaddedCase {
    const char* label;
    const char* name;                      // the file's name
    std::string (*sound)(const TempDir&);  // the bytes before the zeros
};

std::ostream& operator<<(std::ostream& os, const PaddedCase& c)
{
    return os << c.label;
}

class Padded : public ::testing::TestWithParam<PaddedCase> {
protected:
    Padded() : lib(manualOutputFactory()) { lib.Init(-1, 44100, 0, nullptr); }

    // Plays the channel to its end, or a second past `frames`; returns
    // where it ended.
    int64_t playToEnd(uint32_t h, int64_t frames)
    {
        EXPECT_TRUE(lib.ChannelPlay(h, false));
        auto* out = static_cast<ManualOutput*>(lib.output());
        for (int64_t rendered = 0; lib.ChannelIsActive(h) == Activity::Playing && rendered < frames + 44100;
             rendered += 4096)
            out->render(4096);
        EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped) << "still playing a second after the sound";
        return lib.ChannelGetPosition(h);
    }

    TempDir dir;
    SoundLibrary lib;
};

// The same file without the zeros says what the length and the end are.
TEST_P(Padded, OpensAtOnceWithTheSoundsLengthAndEndsWithIt)
{
    const PaddedCase& c = GetParam();
    const std::string sound = c.sound(dir);
    const std::string plain = dir.file(std::string("plain-") + c.name);
    const std::string padded = dir.file(c.name);
    testing_support::writeFile(plain, sound);
    writePadded(padded, sound, kTail);

    const uint32_t reference = lib.StreamCreateFile(plain, 0, 0, SAMPLE_FX);
    ASSERT_NE(reference, 0u);
    const int64_t length = lib.ChannelGetLength(reference);
    ASSERT_GT(length, 44100 * 4 / 2);
    const int64_t end = playToEnd(reference, length / 4);

    const auto start = Clock::now();
    const uint32_t h = lib.StreamCreateFile(padded, 0, 0, SAMPLE_FX);
    const double took = msSince(start);
    ASSERT_NE(h, 0u);
    EXPECT_LT(took, kOpenMs) << "the open held its caller";
    EXPECT_EQ(lib.ChannelGetLength(h), length) << "the length counts the zeros";
    EXPECT_EQ(playToEnd(h, length / 4), end);
}

INSTANTIATE_TEST_SUITE_P(
    ZeroTail, Padded,
    ::testing::Values(PaddedCase{"mp3", "song.mp3", [](const TempDir&) { return fixture("tone.mp3"); }},
                      PaddedCase{"mp3 without a tag", "song.mp3",
                                 [](const TempDir&) { return fixture("tone-noxing.mp3"); }},
                      PaddedCase{"layer II", "song.mp2", [](const TempDir&) { return fixture("tone.mp2"); }},
                      PaddedCase{"WAV", "song.wav", oneSecondWav},
                      PaddedCase{"Ogg Vorbis", "song.ogg", [](const TempDir&) { return fixture("tone.ogg"); }},
                      PaddedCase{"WMA", "song.wma", [](const TempDir&) { return fixture("tone.wma"); }}));

// Large files holding no sound are refused as quickly, whatever they are
// named.
TEST(PaddedFile, HugeFileWithoutSoundIsRefusedAtOnce)
{
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, 44100, 0, nullptr);
    TempDir dir;
    std::string random(8 << 20, '\0');
    std::mt19937 rng(31);
    for (char& b : random)
        b = char(rng());
    for (const char* name : {"zeros.mp3", "zeros.wav", "random.mp3", "random.wav"}) {
        const std::string path = dir.file(name);
        if (name[0] == 'z')
            writePadded(path, "", kTail);
        else
            testing_support::writeFile(path, random);
        const auto start = Clock::now();
        EXPECT_EQ(lib.StreamCreateFile(path, 0, 0, SAMPLE_FX), 0u) << name;
        EXPECT_LT(msSince(start), kOpenMs) << name;
    }
    // Tried as a module next, a file just under the module limit is refused
    // at its first bytes, not read whole.
    const std::string big = dir.file("big.mod");
    writePadded(big, random.substr(0, 4096), (60 << 20) - 4096);
    const auto start = Clock::now();
    EXPECT_EQ(lib.MusicLoad(big, 0, 0, SAMPLE_FX, 0), 0u);
    EXPECT_LT(msSince(start), kOpenMs);
}

}  // namespace
