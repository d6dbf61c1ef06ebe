// Audio CDs added to the player, from a cue/bin image the test makes as the
// drive: three audio tracks of known tones and lengths with CD-Text, then
// a data track. The disc is read in the background; its tracks join in
// order with their titles and lengths, play their tones, and come back
// from a saved playlist. Giving an add up never waits for a slow drive.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "CdImage.h"
#include "QtPrinters.h"
#include "RunEventsUntil.h"
#include "TestFiles.h"
#include "base/CdAddress.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/AudioObject.h"
#include "playlist/DiscTracks.h"

namespace {

using testing_support::CdTrack;

// 2 s, 3 s and 1 s of tone: the first with its own performer (not ASCII),
// the second with the disc's, the third without CD-Text.
const std::vector<CdTrack> kDisc{
    {440.0, 0.25, 150, false, "Ann Exämple", "First Light"},
    {1000.0, 0.5, 225, false, "", "Second Wind"},
    {660.0, 0.3, 75},
    {0.0, 0.0, 90, true},
};
const QStringList kTitles{"Ann Exämple - First Light", "The Examples - Second Wind", "Track 03"};
const QStringList kLengths{"2", "3", "1"};

using testing_support::runEventsUntil;

class DiscAdd : public ::testing::Test {
protected:
    DiscAdd()
        : lib(snd::manualOutputFactory()),
          player(nullptr, &lib),
          cue(QString::fromStdString(
              testing_support::writeCdImage(dir.path().string(), kDisc, {"The Examples", "Test Disc"})))
    {
    }

    QString track(int number) const { return CdAddressOf(cue, number); }
    QStringList tracks() const { return {track(1), track(2), track(3)}; }
    bool waitForAdds()
    {
        return runEventsUntil([this] { return !player.AddsPending(); }, 10000);
    }
    // Adds, waits for the disc, and says how long the add took.
    qint64 add(const QStringList& names)
    {
        QElapsedTimer clock;
        clock.start();
        player.AddFiles(names);
        EXPECT_TRUE(waitForAdds()) << "the disc was never read";
        return clock.elapsed();
    }
    std::vector<float> render(int frames) { return static_cast<snd::ManualOutput*>(lib.output())->render(frames); }
    QString wav(const std::string& name, double seconds = 1.0)
    {
        testing_support::writeWav(dir.file(name), testing_support::sine(440, seconds, 44100, 2, 0.3), 44100, 2);
        return QString::fromStdString(dir.file(name));
    }

    testing_support::TempDir dir;
    snd::SoundLibrary lib;
    TAudioObject player;
    const QString cue;
};

// The disc named as the default drive (set to the image), as a drive by
// its path, and by a playlist file that names it.
enum class Named { DefaultDrive, DriveByPath, InsideAPlaylistFile };

class EachWayToNameTheDisc : public DiscAdd, public ::testing::WithParamInterface<Named> {
protected:
    QString name()
    {
        switch (GetParam()) {
        case Named::DefaultDrive:
            lib.SetConfigString(snd::CONFIG_CD_DEVICE, cue.toStdString());
            return QStringLiteral("cdda://");
        case Named::DriveByPath:
            return QStringLiteral("cdda://") + cue;
        case Named::InsideAPlaylistFile:
            testing_support::writeFile(dir.file("disc.m3u"), "#EXTM3U\n" + CdAddressOf(cue, 0).toStdString() + "\n");
            return QString::fromStdString(dir.file("disc.m3u"));
        }
        return {};
    }
};

TEST_P(EachWayToNameTheDisc, AddsItsAudioTracksInOrderAndPlaysTheFirst)
{
    player.AddFiles({name()});
    EXPECT_EQ(player.GetCount(), 0) << "the disc joined before it was read";
    ASSERT_TRUE(waitForAdds());
    EXPECT_EQ(player.Playlist->Files, tracks());
    EXPECT_EQ(player.Playlist->Titles, kTitles);
    EXPECT_EQ(player.Playlist->Lengths, kLengths);
    EXPECT_EQ(player.GetFileName(), track(1));
    EXPECT_EQ(player.State, TAudioEngine::kStatePlaying);
}

std::string nameOf(const ::testing::TestParamInfo<Named>& info)
{
    switch (info.param) {
    case Named::DefaultDrive:
        return "DefaultDrive";
    case Named::DriveByPath:
        return "DriveByPath";
    case Named::InsideAPlaylistFile:
        return "InsideAPlaylistFile";
    }
    return {};
}

INSTANTIATE_TEST_SUITE_P(Names, EachWayToNameTheDisc,
                         ::testing::Values(Named::DefaultDrive, Named::DriveByPath, Named::InsideAPlaylistFile),
                         nameOf);

TEST_F(DiscAdd, TrackAddressAddsThatTrackAlone)
{
    add({track(2)});
    EXPECT_EQ(player.Playlist->Files, QStringList({track(2)}));
    EXPECT_EQ(player.Playlist->Titles, QStringList({kTitles[1]}));
    EXPECT_EQ(player.Playlist->Lengths, QStringList({kLengths[1]}));
}

TEST_F(DiscAdd, DiscJoinsWhereItWasNamedAmongOtherTracks)
{
    const QString before = wav("before.wav");
    const QString after = wav("after.wav");
    add({before, QStringLiteral("cdda://") + cue + QStringLiteral("/3"), after});
    EXPECT_EQ(player.Playlist->Files, QStringList({before, track(3), after}));
    EXPECT_EQ(player.GetFileName(), before);
}

TEST_F(DiscAdd, EachEntryPlaysItsTone)
{
    add({CdAddressOf(cue, 0)});
    ASSERT_EQ(player.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        player.PlayTrack(i);
        for (int t = 0; t < 5000 && player.Opening(); ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(player.Opening());
        EXPECT_EQ(player.GetLength(), kDisc[size_t(i)].sectors * 1000 / 75) << "track " << i + 1;
        EXPECT_NEAR(testing_support::amplitudeAt(render(22050), kDisc[size_t(i)].hz), kDisc[size_t(i)].amplitude, 0.005)
            << "track " << i + 1;
    }
}

// Saved as their addresses with titles and lengths; read back as they were
// (a track's entry is not read from the disc again), also with no disc.
TEST_F(DiscAdd, SavedPlaylistGivesTheEntriesBack)
{
    add({CdAddressOf(cue, 0)});
    const QString pls = QString::fromStdString(dir.file("saved.pls"));
    player.SavePlaylist(pls);
    const std::string text = testing_support::readFile(pls.toStdString());
    EXPECT_NE(text.find("File2=" + track(2).toStdString() + "\n"), std::string::npos) << text;
    std::filesystem::remove(dir.file("disc.bin"));
    std::filesystem::remove(dir.file("disc.cue"));

    TAudioObject again(nullptr, &lib);
    again.AddFiles({pls});
    EXPECT_FALSE(again.AddsPending());
    EXPECT_EQ(again.Playlist->Files, tracks());
    EXPECT_EQ(again.Playlist->Titles, kTitles);
    EXPECT_EQ(again.Playlist->Lengths, kLengths);
}

// No drive, no disc, a data disc, or a path that is no drive: nothing is
// added and what plays plays on.
TEST_F(DiscAdd, NothingJoinsWithoutAnAudioDisc)
{
    const std::string dataDisc = dir.file("data");
    std::filesystem::create_directories(dataDisc);
    const QString dataCue = QString::fromStdString(testing_support::writeCdImage(dataDisc, {{0.0, 0.0, 150, true}}));
    const QString playing = wav("playing.wav", 5.0);
    player.AddFiles({playing});
    qint64 longest = 0;
    for (const QString& name :
         {QStringLiteral("cdda://sr7"), QStringLiteral("cdda://sr7/1"), QStringLiteral("cdda:///dev/null"),
          QStringLiteral("cdda://") + dataCue, CdAddressOf(cue, 4), CdAddressOf(cue, 9),
          CdAddressOf(QString::fromStdString(dir.file("none.cue")), 0), QStringLiteral("cdda://sr0/x"),
          CdAddressOf(playing, 0)}) {
        longest = std::max(longest, add({name}));
        EXPECT_EQ(player.Playlist->Files, QStringList({playing})) << name.toStdString();
        EXPECT_EQ(player.GetFileName(), playing) << name.toStdString();
        EXPECT_EQ(player.State, TAudioEngine::kStatePlaying) << name.toStdString();
    }
    RecordProperty("LongestAddOfNothingMs", int(longest));
}

// The default drive of a machine without one (as here, unless it has
// one): nothing joins.
TEST_F(DiscAdd, DefaultDriveOfAMachineWithoutOneAddsNothing)
{
    for (const char* drive : {"/dev/cdrom", "/dev/sr0", "/dev/sr1"})
        if (std::filesystem::exists(drive))
            GTEST_SKIP() << "a CD drive is here: " << drive;
    const qint64 took = add({QStringLiteral("cdda://")});
    EXPECT_EQ(player.GetCount(), 0);
    EXPECT_EQ(player.State, TAudioEngine::kStateStopped);
    RecordProperty("AddOfNothingMs", int(took));
}

TEST_F(DiscAdd, AbandonedDiscAddJoinsNothing)
{
    player.AddFiles({CdAddressOf(cue, 0)});
    player.AbandonAdds();
    EXPECT_FALSE(player.AddsPending());
    runEventsUntil([] { return false; }, 100);
    EXPECT_EQ(player.GetCount(), 0);
}

// A drive that takes its time to answer (spinning up; a sheet on a disk
// that does not answer), as the drive library cannot be interrupted:
// giving the read up, as quitting does, returns at once, and what the drive
// answers later joins nothing.
TEST(DiscRead, GivenUpWhileTheDriveIsSlowDoesNotWaitForIt)
{
    struct Drive {
        std::mutex lock;
        std::condition_variable changed;
        bool asked = false;
        bool answered = false;
    };
    auto drive = std::make_shared<Drive>();
    const DiscTracks::Reader slowDrive = [drive](const std::string&, snd::CdDiscInfo& disc) {
        std::unique_lock lk(drive->lock);
        drive->asked = true;
        drive->changed.notify_all();
        drive->changed.wait(lk, [&] { return drive->answered; });
        disc.tracks = {{1, true, 75, "", ""}};
        return true;
    };
    bool joined = false;
    auto read = std::make_unique<DiscTracks>(
        std::vector<CdAddress>{{QStringLiteral("/dev/sr0"), 0}}, [&joined](std::vector<TPlaylist>) { joined = true; },
        slowDrive);
    {
        std::unique_lock lk(drive->lock);
        ASSERT_TRUE(drive->changed.wait_for(lk, std::chrono::seconds(10), [&] { return drive->asked; }));
    }
    // Should giving up wait for the drive, the drive answers at last.
    std::thread lateAnswer([drive] {
        std::unique_lock lk(drive->lock);
        if (!drive->changed.wait_for(lk, std::chrono::seconds(10), [&] { return drive->answered; })) {
            drive->answered = true;
            drive->changed.notify_all();
        }
    });
    read.reset();
    bool answeredFirst = false;
    {
        std::lock_guard lk(drive->lock);
        answeredFirst = drive->answered;
        drive->answered = true;
    }
    drive->changed.notify_all();
    lateAnswer.join();
    EXPECT_FALSE(answeredFirst) << "giving the read up waited for the drive to answer";
    runEventsUntil([] { return false; }, 200);
    EXPECT_FALSE(joined) << "what the drive answered after the read was given up was handed over";
}

// A disc whose tracks have no CD-Text, the first track data: tracks keep
// their numbers on the disc.
TEST(DiscEntries, TracksWithoutCdTextAreNumberedAsOnTheDisc)
{
    snd::CdDiscInfo disc;
    disc.drive = "/dev/sr0";
    disc.performer = "Nobody";  // no titles: a performer alone names no track
    disc.tracks = {{1, false, 3000, "", ""}, {2, true, 75 * 200 + 37, "", ""}, {3, true, 74, "", ""}};
    const TPlaylist list = DiscTracks::entriesOf(disc, 0);
    EXPECT_EQ(list.Files, QStringList({"cdda://sr0/2", "cdda://sr0/3"}));
    EXPECT_EQ(list.Titles, QStringList({"Track 02", "Track 03"}));
    EXPECT_EQ(list.Lengths, QStringList({"200", "1"}));
    EXPECT_EQ(DiscTracks::entriesOf(disc, 1).Count(), 0) << "a data track joined";
}

}  // namespace
