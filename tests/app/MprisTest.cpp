// The desktop media controls, driven over a test bus against the real
// player process, the way media keys, sound menus and playerctl drive it.

#include <QDBusObjectPath>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

#include "BusSignals.h"
#include "LoopbackServer.h"
#include "MprisClient.h"
#include "PlayerRun.h"
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "TestFiles.h"

namespace {

using testing_support::TempDir;

// Long enough for the seeks to 10 s and 20 s to land inside the track, and short enough for the
// seeks of 100 s to overshoot both ends.
constexpr int kTrackMs = 30000;

// Turns Qt values into text for failure messages through their QDebug output. The temporary QDebug
// ends with its statement, so text is complete when it is converted.
template <typename T>
std::string describe(const T& value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

// Writes a 440 Hz tone of kTrackMs. One channel at 8000 Hz keeps it small: 30 s are 240000
// samples. The file name matters, as the tests expect it without its ending as the title:
// "first.wav" plays as "first".
QString makeTrack(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    testing_support::writeWav(path, testing_support::sine(440.0, kTrackMs / 1000.0, 8000, 1, 0.5), 8000, 1);
    return QString::fromStdString(path);
}

// The player copied to a folder of its own (its settings land there),
// started with two tracks on a bus of the test's own.
class Mpris : public ::testing::Test {
protected:
    // Returns once the first track plays, so each test may start from the state "Playing" with
    // title "first". The name on the bus alone would not do, since it can appear before playback
    // has begun.
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        exe = QString::fromStdString(dir.file("quavix"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
        first = makeTrack(dir, "first.wav");
        second = makeTrack(dir, "second track.wav");
        player = std::make_unique<PlayerRun>(
            PlayerRun::Options{exe, {first, second}, QString::fromStdString(dir.file("player")), bus.address(), false});
        ASSERT_TRUE(player->started());
        ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << player->errorOutput().toStdString();
        ASSERT_TRUE(MprisClient::waitFor([&] { return client.status() == QLatin1String("Playing"); }))
            << "status " << client.status().toStdString();
    }

    void TearDown() override
    {
        // Tests that make the player quit reset the pointer themselves; for the others the end of
        // the player is checked here, and a bad one fails the test.
        if (player) {
            EXPECT_TRUE(player->terminate()) << player->errorOutput().toStdString();
        }
    }

    // Polls until the position, in milliseconds, lies between from and to, both included. The
    // upper bound tells a seek that hit its mark from one that went too far; its distance from the
    // target leaves room for what plays on meanwhile. After a seek to 10 s, 10000 to 12000 allows
    // two seconds. False when waitFor's default time runs out.
    bool waitForPosition(qint64 from, qint64 to)
    {
        return MprisClient::waitFor([&] {
            const qint64 at = client.positionMs();
            return at >= from && at <= to;
        });
    }

    // The order of the members counts: client and announced are built from the connection of bus,
    // and player, declared last, is destroyed first, while its bus and folder still exist.
    TempDir dir;
    PrivateBus bus;
    MprisClient client{bus.connection()};
    // Stands ready before SetUp starts the player, so that announcements made during the start are
    // not missed.
    BusSignals announced{bus.connection()};
    QString exe;
    QString first;
    QString second;
    std::unique_ptr<PlayerRun> player;
};

TEST_F(Mpris, TellsWhoItIsWhatPlaysAndWhereItStands)
{
    EXPECT_EQ(client.get(QStringLiteral("Identity"), MprisClient::Root).toString(), QStringLiteral("Quavix"));
    EXPECT_EQ(client.get(QStringLiteral("DesktopEntry"), MprisClient::Root).toString(), QStringLiteral("quavix"));
    EXPECT_TRUE(client.get(QStringLiteral("CanQuit"), MprisClient::Root).toBool());
    EXPECT_TRUE(client.get(QStringLiteral("CanRaise"), MprisClient::Root).toBool());
    const QStringList schemes = client.get(QStringLiteral("SupportedUriSchemes"), MprisClient::Root).toStringList();
    EXPECT_TRUE(schemes.contains(QStringLiteral("file")) && schemes.contains(QStringLiteral("https")))
        << describe(schemes);

    const QVariantMap metadata = client.metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("first"));
    EXPECT_EQ(QUrl(metadata.value(QStringLiteral("xesam:url")).toString()).toLocalFile(), first);
    // The bus counts in microseconds, the constant in milliseconds: 30000 * 1000 is 30000000, give
    // or take 50 ms.
    EXPECT_NEAR(metadata.value(QStringLiteral("mpris:length")).toLongLong(), qint64(kTrackMs) * 1000, 50000);
    // A missing or wrongly typed track id converts to an empty object path, which fails this check
    // too.
    EXPECT_TRUE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path().startsWith('/'))
        << describe(metadata);
    for (const char* can : {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious", "CanControl"})
        EXPECT_TRUE(client.get(QLatin1String(can)).toBool()) << can;

    // A status of "Playing" does not prove that the track advances, so the position must gain at
    // least 300 ms.
    const qint64 before = client.positionMs();
    EXPECT_TRUE(waitForPosition(before + 300, kTrackMs)) << "position stayed at " << before;
}

// Each step after the one before, as a user presses media keys.
TEST_F(Mpris, TransportCommandsSetAndAnnounceThePlayState)
{
    struct Step {
        const char* method;
        const char* status;
    };
    // The status expected after each call, starting from "Playing". Each row depends on the one
    // before, so rows cannot be moved freely. The second "Pause" shows that it does not toggle,
    // and the last "Play" that it leaves a playing track playing.
    const Step steps[] = {
        {"Pause", "Paused"},      {"Pause", "Paused"}, {"Play", "Playing"},  {"PlayPause", "Paused"},
        {"PlayPause", "Playing"}, {"Stop", "Stopped"}, {"Pause", "Stopped"},  // a stopped track stays stopped
        {"PlayPause", "Playing"}, {"Play", "Playing"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.method);
        ASSERT_TRUE(client.call(QLatin1String(step.method)));
        // Read without waiting: the new state must hold as soon as the call returns. The
        // announcement is a signal of its own and may arrive later, so it is polled for.
        EXPECT_EQ(client.status(), QLatin1String(step.status));
        // Sound menus follow the announcements, not the property.
        EXPECT_TRUE(MprisClient::waitFor([&] {
            // Just the last announcement is compared. Where a step changes nothing, such as the
            // second "Pause", the earlier announcement already meets the check, so no new one is
            // demanded.
            const QList<QVariant> changes = announced.changesOf(QStringLiteral("PlaybackStatus"));
            return !changes.isEmpty() && changes.last().toString() == QLatin1String(step.status);
        })) << "announced "
            << describe(announced.changesOf(QStringLiteral("PlaybackStatus")));
    }
}

TEST_F(Mpris, NextAndPreviousStepThroughTheListAndAnnounceTheTrack)
{
    ASSERT_TRUE(client.call(QStringLiteral("Next")));
    EXPECT_TRUE(MprisClient::waitFor([&] { return client.title() == QLatin1String("second track"); }))
        << client.title().toStdString();
    // The property and the signal reach the test by separate ways, so the announced map gets a
    // wait of its own.
    EXPECT_TRUE(MprisClient::waitFor([&] {
        const QList<QVariant> changes = announced.changesOf(QStringLiteral("Metadata"));
        return !changes.isEmpty()
               && ToMap(changes.last()).value(QStringLiteral("xesam:title")) == QLatin1String("second track");
    }));
    ASSERT_TRUE(client.call(QStringLiteral("Previous")));
    // No wait here, so the title must have changed by the time Previous returns.
    EXPECT_EQ(client.title(), QStringLiteral("first"));
    ASSERT_TRUE(client.call(QStringLiteral("Previous")));  // from the first to the last
    EXPECT_EQ(client.title(), QStringLiteral("second track"));
    EXPECT_EQ(client.status(), QStringLiteral("Playing"));
}

TEST_F(Mpris, SeekAndSetPositionMoveWithinTheTrack)
{
    // Seek takes an offset in microseconds from the present position, so 10'000'000 moves 10 s
    // ahead of a track that has barely begun.
    ASSERT_TRUE(client.call(QStringLiteral("Seek"), {qlonglong(10'000'000)}));
    EXPECT_TRUE(waitForPosition(10000, 12000)) << client.positionMs();
    EXPECT_TRUE(MprisClient::waitFor([&] { return !announced.seeks.isEmpty(); }));
    if (!announced.seeks.isEmpty()) {
        // The signal tells the position reached, not the offset. The tolerance of one second
        // covers what had played before the seek.
        EXPECT_NEAR(announced.seeks.first(), 10'000'000, 1'000'000);
    }

    const QDBusObjectPath track = client.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    // Unlike Seek, SetPosition takes an absolute position, and the id of the track it is meant
    // for.
    ASSERT_TRUE(client.call(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(20'000'000)}));
    EXPECT_TRUE(waitForPosition(20000, 22000)) << client.positionMs();

    // A request meant for another track, or outside this one, moves nothing.
    ASSERT_TRUE(client.call(
        QStringLiteral("SetPosition"),
        {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/quavix/Track/999"))), qlonglong(5'000'000)}));
    // Both requests are ignored without an error, so the calls still succeed. Had either taken
    // effect, the position would have fallen below the 20000 checked next.
    ASSERT_TRUE(client.call(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(-5'000'000)}));
    EXPECT_GE(client.positionMs(), 20000);

    // From about 20 s, going back 100 s would end below zero; the player stops at the start of the
    // track instead.
    ASSERT_TRUE(client.call(QStringLiteral("Seek"), {qlonglong(-100'000'000)}));
    EXPECT_TRUE(waitForPosition(0, 1500)) << client.positionMs();

    // Past the end is the next track.
    ASSERT_TRUE(client.call(QStringLiteral("Seek"), {qlonglong(100'000'000)}));
    // The track lasts 30 s, so 100 s ahead lies beyond its end from any position.
    EXPECT_TRUE(MprisClient::waitFor([&] { return client.title() == QLatin1String("second track"); }));
}

TEST_F(Mpris, VolumeAndLoopStatusReachTheWindow)
{
    ASSERT_TRUE(client.set(QStringLiteral("Volume"), 0.3));
    // The exact comparison demands that the value set comes back unrounded.
    EXPECT_DOUBLE_EQ(client.get(QStringLiteral("Volume")).toDouble(), 0.3);
    EXPECT_TRUE(MprisClient::waitFor([&] {
        const QList<QVariant> changes = announced.changesOf(QStringLiteral("Volume"));
        return !changes.isEmpty() && changes.last().toDouble() == 0.3;
    }));
    // Values outside 0.0 to 1.0 are accepted but pulled to the nearer end: 2.5 reads back as 1.0
    // and -1.0 as 0.0.
    ASSERT_TRUE(client.set(QStringLiteral("Volume"), 2.5));
    EXPECT_DOUBLE_EQ(client.get(QStringLiteral("Volume")).toDouble(), 1.0);
    ASSERT_TRUE(client.set(QStringLiteral("Volume"), -1.0));
    EXPECT_DOUBLE_EQ(client.get(QStringLiteral("Volume")).toDouble(), 0.0);

    EXPECT_EQ(client.get(QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
    ASSERT_TRUE(client.set(QStringLiteral("LoopStatus"), QStringLiteral("Track")));
    EXPECT_EQ(client.get(QStringLiteral("LoopStatus")).toString(), QStringLiteral("Track"));
    // The list always starts over after its end: "None" is not a choice.
    client.set(QStringLiteral("LoopStatus"), QStringLiteral("None"));
    // The result of the call is left unchecked, since what counts is that the earlier "Track" is
    // still in force.
    EXPECT_EQ(client.get(QStringLiteral("LoopStatus")).toString(), QStringLiteral("Track"));
    ASSERT_TRUE(client.set(QStringLiteral("LoopStatus"), QStringLiteral("Playlist")));
    EXPECT_EQ(client.get(QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
}

// Shuffle is the window's option: set from the bus it is announced, Next
// goes through the shuffled round, and the settings keep it at exit.
TEST_F(Mpris, ShuffleReadsSetsAndAnnouncesTheOption)
{
    const QVariant off = client.get(QStringLiteral("Shuffle"));
    // An invalid QVariant also converts to false, so without this check a missing property would
    // pass for shuffle being off.
    ASSERT_TRUE(off.isValid());
    EXPECT_FALSE(off.toBool());
    ASSERT_TRUE(client.set(QStringLiteral("Shuffle"), true));
    EXPECT_TRUE(client.get(QStringLiteral("Shuffle")).toBool());
    EXPECT_TRUE(MprisClient::waitFor([&] {
        const QList<QVariant> changes = announced.changesOf(QStringLiteral("Shuffle"));
        return !changes.isEmpty() && changes.last().toBool();
    })) << describe(announced.changesOf(QStringLiteral("Shuffle")));

    // The round began with the track playing when shuffle came on; the one
    // added is chosen, so the round ends with the one left, and the next
    // round does not begin with it.
    const QString third = makeTrack(dir, "third.wav");
    ASSERT_TRUE(client.call(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(third).toString()}));
    // Until the title changes, the added track may not yet count as chosen, and the Next below
    // would then start from the wrong place.
    ASSERT_TRUE(MprisClient::waitFor([&] { return client.title() == QLatin1String("third"); }))
        << client.title().toStdString();
    ASSERT_TRUE(client.call(QStringLiteral("Next")));
    // Of the three tracks "first" and "third" have had their turn, so the outcome is certain in
    // spite of the shuffling.
    EXPECT_EQ(client.title(), QStringLiteral("second track"));
    ASSERT_TRUE(client.call(QStringLiteral("Next")));
    // The order of the new round is random, so the test can say just which track does not open it:
    // "second track" would then play twice running.
    EXPECT_NE(client.title(), QStringLiteral("second track"));

    ASSERT_TRUE(client.set(QStringLiteral("Shuffle"), false));
    EXPECT_TRUE(MprisClient::waitFor([&] {
        const QList<QVariant> changes = announced.changesOf(QStringLiteral("Shuffle"));
        return !changes.isEmpty() && !changes.last().toBool();
    }));
    // Switched on again so that the settings written at exit hold shuffle=1.
    ASSERT_TRUE(client.set(QStringLiteral("Shuffle"), true));
    // Quit belongs to the root interface, so it must be named; call uses the player interface by
    // default.
    ASSERT_TRUE(client.call(QStringLiteral("Quit"), {}, MprisClient::Root));
    // The settings are read below, so the process must have ended and written them first.
    ASSERT_TRUE(player->process().waitForFinished(10000));
    // The player has already gone, and a reset pointer tells TearDown to leave it alone.
    player.reset();
    // The settings lie beside the copied program, in the test's folder.
    QFile settings(QString::fromStdString(dir.file("quavix.ini")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(settings.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[options]")) && text.contains(QStringLiteral("shuffle=1")))
        << text.toStdString();
}

TEST_F(Mpris, OpenUriAddsTheFileAndPlaysIt)
{
    const QString third = makeTrack(dir, "third.wav");
    ASSERT_TRUE(client.call(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(third).toString()}));
    EXPECT_TRUE(MprisClient::waitFor([&] { return client.title() == QLatin1String("third"); }))
        << client.title().toStdString();
    // The file is not just added to the list: playback goes on with it.
    EXPECT_EQ(client.status(), QStringLiteral("Playing"));
    // Schemes the player does not open change nothing.
    client.call(QStringLiteral("OpenUri"), {QStringLiteral("mailto:someone@example.com")});
    // The result of the call does not matter here; the track playing must stay the same.
    EXPECT_EQ(client.title(), QStringLiteral("third"));
}

// A name that is not UTF-8 is opened and told by its own bytes, so a
// desktop client given the address finds the file.
TEST_F(Mpris, AFileNameThatIsNotUtf8KeepsItsBytesBothWays)
{
    // The byte E9 is "é" in Latin-1 but no complete character in UTF-8. The escape ends at the
    // full stop, which is no hexadecimal digit.
    const std::string name = "caf\xE9.wav";
    testing_support::writeWav(dir.file(name), testing_support::sine(440.0, 5.0, 8000, 1, 0.5), 8000, 1);
    // The folder goes through QUrl, but the file name is appended by hand as %E9: passing it
    // through a QString as UTF-8 would replace the byte and give another name.
    const QString folder =
        QUrl::fromLocalFile(QString::fromStdString(dir.path().string())).toString(QUrl::FullyEncoded);
    const QString address = folder + QStringLiteral("/caf%E9.wav");
    ASSERT_TRUE(client.call(QStringLiteral("OpenUri"), {address}));
    EXPECT_TRUE(MprisClient::waitFor([&] {
        // Compared as text and not as a QUrl, so the address must come back with the same escapes.
        return client.metadata().value(QStringLiteral("xesam:url")).toString() == address;
    })) << "the address told is "
        << client.metadata().value(QStringLiteral("xesam:url")).toString().toStdString();
    EXPECT_EQ(client.status(), QStringLiteral("Playing"));
}

// A radio station's song on air is the title, the station the album, and
// every change of song is announced.
TEST_F(Mpris, RadioSongIsTheTitleAndTheStationTheAlbum)
{
    // A server on this machine stands in for the station, so the test needs no network.
    const auto server = testing_support::LoopbackServer::http();
    ASSERT_TRUE(server.running());
    // "Test FM"; "Artist - Song" in UTF-8, "テスト" in CP932, "Café" in Latin-1.
    const QString address =
        QString::fromStdString(server.url("icy/tone-noxing.mp3?rate=4600&metaint=4096&every=2&name=546573742046"
                                          "4d&titles=417274697374202d20536f6e67,836583588367,436166e9"));
    // The address is opened like a file, through OpenUri, but has no end that could lead to the
    // next track.
    ASSERT_TRUE(client.call(QStringLiteral("OpenUri"), {address}));
    for (const QString& song :
         {QStringLiteral("Artist - Song"), QStringLiteral("\u30C6\u30B9\u30C8"), QStringLiteral("Caf\u00E9")}) {
        // Each song must be the latest one announced, so the loop has to follow the order of the
        // titles in the address. The property is read right after, while that song is still on
        // air.
        EXPECT_TRUE(MprisClient::waitFor([&] {
            const QList<QVariant> changes = announced.changesOf(QStringLiteral("Metadata"));
            return !changes.isEmpty() && ToMap(changes.last()).value(QStringLiteral("xesam:title")) == song;
        })) << "announced "
            << describe(announced.changesOf(QStringLiteral("Metadata")));
        const QVariantMap metadata = client.metadata();
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), song);
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Test FM"));
    }
}

// The command-line client most desktops' media keys end up in.
TEST_F(Mpris, PlayerctlDrivesThePlayer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty())
        GTEST_SKIP() << "playerctl is not installed (scripts/setup installs it)";
    // Waits for playerctl to end before returning, so that the next check comes after the command
    // was sent. The output is trimmed of its line end for the exact comparisons below.
    const auto playerctl = [&](const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=quavix")} + arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), QStringLiteral("first"));
    playerctl({QStringLiteral("pause")});
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    playerctl({QStringLiteral("position"), QStringLiteral("12")});
    // playerctl counts in seconds, positionMs in milliseconds. The player is paused, so the
    // position stands still and a window of half a second is enough.
    EXPECT_TRUE(waitForPosition(12000, 12500)) << client.positionMs();
    playerctl({QStringLiteral("next")});
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), QStringLiteral("second track"));
    playerctl({QStringLiteral("volume"), QStringLiteral("0.5")});
    // Read over the test's own connection, to show that the change reached the player and not just
    // playerctl's output.
    EXPECT_DOUBLE_EQ(client.get(QStringLiteral("Volume")).toDouble(), 0.5);
    playerctl({QStringLiteral("stop")});
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    EXPECT_EQ(playerctl({QStringLiteral("shuffle")}), QStringLiteral("Off"));
    playerctl({QStringLiteral("shuffle"), QStringLiteral("On")});
    EXPECT_EQ(playerctl({QStringLiteral("shuffle")}), QStringLiteral("On"));
    EXPECT_TRUE(client.get(QStringLiteral("Shuffle")).toBool());
    // The toggles start from "On": the first gives "Off", the second "On" again, so that the final
    // "Off" has something to change.
    playerctl({QStringLiteral("shuffle"), QStringLiteral("Toggle")});
    EXPECT_EQ(playerctl({QStringLiteral("shuffle")}), QStringLiteral("Off"));
    playerctl({QStringLiteral("shuffle"), QStringLiteral("Toggle")});
    EXPECT_EQ(playerctl({QStringLiteral("shuffle")}), QStringLiteral("On"));
    playerctl({QStringLiteral("shuffle"), QStringLiteral("Off")});
    EXPECT_FALSE(client.get(QStringLiteral("Shuffle")).toBool());
}

TEST_F(Mpris, QuitClosesTheWindowAndKeepsItsSettings)
{
    ASSERT_TRUE(client.call(QStringLiteral("Quit"), {}, MprisClient::Root));
    ASSERT_TRUE(player->process().waitForFinished(10000));
    // The exit status and code belong to the process object, so they are read before player is
    // reset. A crash would also end the process, hence the check for a normal exit.
    EXPECT_EQ(player->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player->process().exitCode(), 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("quavix.ini"))));
    player.reset();
}

// Without a session bus, or with one that is gone, the player starts,
// plays on and closes as it always does.
struct NoBusCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* address;  // "" for none; %1 is the test's folder
};

// googletest finds this by the argument's type and prints the name instead of the bytes of the
// struct.
void PrintTo(const NoBusCase& c, std::ostream* os)
{
    *os << c.name;
}

// Does not build on Mpris, whose SetUp needs a working bus and waits for the player's name on it.
class WithoutBus : public ::testing::TestWithParam<NoBusCase> {};

TEST_P(WithoutBus, PlayerRunsAndClosesAsUsual)
{
    TempDir dir;
    const QString exe = QString::fromStdString(dir.file("quavix"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
    const QString track = makeTrack(dir, "track.wav");
    QString address = QString::fromLatin1(GetParam().address);
    // "None" holds no %1 and stays empty. "Gone" becomes a path in the test's own fresh folder,
    // where no socket exists, so connecting must fail.
    address.replace(QStringLiteral("%1"), QString::fromStdString(dir.path().string()));
    PlayerRun player({exe, {track}, QString::fromStdString(dir.file("player")), address, false});
    ASSERT_TRUE(player.started());
    // Here false is the good result: after two seconds the player still runs, so the missing bus
    // has not ended it.
    EXPECT_FALSE(player.process().waitForFinished(2000)) << player.errorOutput().toStdString();
    EXPECT_TRUE(player.terminate()) << player.errorOutput().toStdString();
    // Looked for after the end, as proof that the player closed in the usual way and kept its
    // settings.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("quavix.ini"))));
}

// The names give the tests Buses/WithoutBus.PlayerRunsAndClosesAsUsual/None and the same with
// /Gone.
INSTANTIATE_TEST_SUITE_P(Buses, WithoutBus,
                         ::testing::Values(NoBusCase{"None", ""}, NoBusCase{"Gone", "unix:path=%1/no-bus-here"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
