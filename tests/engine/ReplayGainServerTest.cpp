// ReplayGain heard through the real sound server: two tones 10 dB apart,
// tagged to meet at one loudness, recorded from a private server's monitor
// as the player sends them, with the option on and off.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "SoundServer.h"
#include "TaggedFiles.h"
#include "TestFiles.h"
#include "engine/AudioEngine.h"
#include "engine/sound/SoundLibrary.h"

using namespace std::chrono_literals;

namespace {

struct FormatCase {
    const char* name;
    const char* extension;
    bool lame;  // tagged by lame's --tv, else by ffmpeg's -metadata
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplayGainThroughTheServer : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override
    {
        FServer.emplace(testing_support::SoundServer::Kind::PulseAudio, FDir.path());
        const std::string missing = FServer->missing();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(FServer->start()) << FServer->error();
    }
    void TearDown() override { FServer.reset(); }

    // A tone tagged with gain (dB), as the case's tool writes it.
    std::string tone(const std::string& name, double amplitude, const std::string& gain)
    {
        const std::string path = FDir.file(name + GetParam().extension);
        const testing_support::TaggedTone tone{1000.0, amplitude, 3.0};
        const bool made = GetParam().lame
                              ? testing_support::writeLameTone(path, {"TXXX=REPLAYGAIN_TRACK_GAIN=" + gain}, tone)
                              : testing_support::writeTaggedTone(path, {{"REPLAYGAIN_TRACK_GAIN", gain}}, tone);
        EXPECT_TRUE(made) << path;
        return path;
    }
    // The level in dBFS the server plays once the track is under way.
    double heard(TAudioEngine& engine, const std::string& file)
    {
        engine.Play(QString::fromStdString(file));
        FServer->record(400ms);  // the track before, and the start
        const auto sound = FServer->record(600ms);
        EXPECT_GT(sound.size(), 44100u / 2) << "the recording came short";
        return testing_support::levelDb(sound);
    }

    testing_support::TempDir FDir;
    std::optional<testing_support::SoundServer> FServer;
};

// Tagged -8 dB and +2 dB, the loud one is 10 dB above the quiet one: with
// ReplayGain both play at -18 dBFS's tone of 0.2, within 0.2 dB.
TEST_P(ReplayGainThroughTheServer, TaggedTracksMeetWithItOnAndStayApartWithItOff)
{
    const std::string loud = tone("loud", 0.2 * std::pow(10.0, 8.0 / 20.0), "-8.00 dB");
    const std::string quiet = tone("quiet", 0.2 * std::pow(10.0, -2.0 / 20.0), "+2.00 dB");
    snd::SoundLibrary lib;
    TAudioEngine engine(nullptr, &lib);

    const double loudOff = heard(engine, loud);
    const double quietOff = heard(engine, quiet);
    EXPECT_NEAR(loudOff - quietOff, 10.0, 0.3);

    engine.SetReplayGain({ReplayGainMode::Track, 0, true});
    const double loudOn = heard(engine, loud);
    const double quietOn = heard(engine, quiet);
    EXPECT_NEAR(loudOn - quietOn, 0.0, 0.2);
    RecordProperty("apartOffDb", std::to_string(loudOff - quietOff));
    RecordProperty("apartOnDb", std::to_string(loudOn - quietOn));
    // A tone of 0.2 reads -17 dBFS as RMS.
    EXPECT_NEAR(loudOn, 20 * std::log10(0.2 / std::sqrt(2.0)), 0.3);
    engine.Stop();
}

INSTANTIATE_TEST_SUITE_P(Formats, ReplayGainThroughTheServer,
                         ::testing::Values(FormatCase{"Flac", ".flac", false}, FormatCase{"Ogg", ".ogg", false},
                                           FormatCase{"Mp3ByLame", ".mp3", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
