// The options section: nothing written while nothing is chosen, every value
// read back, nonsense falling back to the default one value at a time, and
// the rest of the file kept.

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "base/PlayerOptions.h"
#include "base/ProfileFile.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

class PlayerOptionsTest : public ::testing::Test {
protected:
    QString path() const { return QString::fromStdString(FDir.file("quavix.ini")); }
    std::string text() const { return readFile(FDir.file("quavix.ini")); }
    void save(const PlayerOptions& options)
    {
        ProfileFile settings(path());
        WritePlayerOptions(settings, options);
        ASSERT_TRUE(settings.save());
    }
    TempDir FDir;
};

TEST_F(PlayerOptionsTest, NothingChosenWritesNothing)
{
    writeFile(FDir.file("quavix.ini"), "[form]\nleft=3\n");
    save(PlayerOptions());
    EXPECT_EQ(text(), "[form]\nleft=3\n");
}

TEST_F(PlayerOptionsTest, ChoicesComeBackAndForeignKeysStay)
{
    writeFile(FDir.file("quavix.ini"), "[form]\nleft=3\n[Options]\nlater=kept\n[other]\nx=1\n");
    PlayerOptions chosen;
    chosen.moreFormats = true;
    chosen.tagTitles = true;
    chosen.replayGain = ReplayGainMode::Album;
    chosen.replayGainPreampDb = -6;
    chosen.replayGainClipGuard = false;
    chosen.shuffle = true;
    chosen.wheelKnobs = true;
    chosen.stripDrag = true;
    chosen.language = UiLanguage::English;
    chosen.globalShortcuts = true;
    chosen.urlPanel = true;
    save(chosen);
    EXPECT_EQ(ReadPlayerOptions(ProfileFile(path())), chosen);
    const std::string saved = text();
    EXPECT_NE(saved.find("later=kept\n"), std::string::npos);
    EXPECT_EQ(saved.rfind("[form]\nleft=3\n[Options]\n", 0), 0u);
    EXPECT_NE(saved.find("[other]\nx=1\n"), std::string::npos);

    // Once there, the section follows every change back to the defaults.
    save(PlayerOptions());
    EXPECT_EQ(ReadPlayerOptions(ProfileFile(path())), PlayerOptions());
    EXPECT_NE(text().find("language=ja\n"), std::string::npos);
}

TEST_F(PlayerOptionsTest, NonsenseFallsBackOneValueAtATime)
{
    writeFile(FDir.file("quavix.ini"),
              "[options]\nformats=2\ntagtitles=1\nreplaygain=7\npreamp=-16\nclipguard=x\nshuffle=1\nlanguage=fr\n");
    PlayerOptions expected;
    expected.tagTitles = true;
    expected.shuffle = true;
    EXPECT_EQ(ReadPlayerOptions(ProfileFile(path())), expected);

    writeFile(FDir.file("quavix.ini"), "[options]\nreplaygain=1\npreamp=15\n");
    const PlayerOptions edge = ReadPlayerOptions(ProfileFile(path()));
    EXPECT_EQ(edge.replayGain, ReplayGainMode::Track);
    EXPECT_EQ(edge.replayGainPreampDb, 15);
}

// The sink is kept by its name while one is chosen, and its key goes once
// the default is chosen again; a name no sink could have reads as the
// default.
TEST_F(PlayerOptionsTest, OutputDeviceIsKeptByNameAndNonsenseIsTheDefault)
{
    writeFile(FDir.file("quavix.ini"), "[form]\nleft=3\n");
    PlayerOptions chosen;
    chosen.outputDevice = QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo");
    save(chosen);
    EXPECT_EQ(ReadPlayerOptions(ProfileFile(path())), chosen);
    save(PlayerOptions());
    EXPECT_EQ(text().find("device="), std::string::npos) << text();

    for (const std::string& bad : {std::string(10240, 'x'), std::string(1025, 'x'), std::string("a\tb"),
                                   std::string("a\x7f"), std::string("\xc2\x85")}) {
        writeFile(FDir.file("quavix.ini"), "[options]\ndevice=" + bad + "\nshuffle=1\n");
        const PlayerOptions read = ReadPlayerOptions(ProfileFile(path()));
        EXPECT_TRUE(read.outputDevice.isEmpty()) << bad.size() << " bytes read as " << read.outputDevice.size();
        EXPECT_TRUE(read.shuffle);
    }
    writeFile(FDir.file("quavix.ini"), "[options]\ndevice=" + std::string(1024, 'x') + "\n");
    EXPECT_EQ(ReadPlayerOptions(ProfileFile(path())).outputDevice.size(), 1024);
}

}  // namespace
