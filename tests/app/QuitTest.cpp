// Quitting always quits: a signal as a desktop sends it at log-out, or the
// media controls' Quit, while the player searches a big folder tree (the
// one on its command line, or one opened later) ends the process within a
// second, with its settings written and its single-instance lock released;
// nothing found is added or played afterwards. So does quitting while a
// station link is fetched from a server that never answers, and while a
// CD whose image names a pipe for its data is added.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/stat.h>

#include "CdImage.h"
#include "MprisClient.h"
#include "PlayerRun.h"
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "base/CdAddress.h"

namespace {

using testing_support::TempDir;

// Enough folders and files that searching them takes seconds.
void makeTree(const std::string& root)
{
    for (int d = 0; d < 60; ++d) {
        const std::string folder = root + "/album" + std::to_string(d);
        std::filesystem::create_directories(folder);
        for (int f = 0; f < 400; ++f)
            std::ofstream(folder + "/track" + std::to_string(f) + ".mp3");
    }
}

// The search holds the folder it lists open: one of the process's
// descriptors leads into the tree.
bool listsInside(qint64 pid, const QString& tree)
{
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::System | QDir::Files);
    while (fds.hasNext()) {
        if (QFileInfo(fds.next()).symLinkTarget().startsWith(tree + QLatin1Char('/')))
            return true;
    }
    return false;
}

struct QuitCase {
    const char* name;
    bool atStartUp;  // the name on the command line, else opened over the bus later
    int signal;      // 0: the media controls' Quit
};

void PrintTo(const QuitCase& c, std::ostream* os)
{
    *os << c.name;
}

// One player process on a private bus, and the ways to add to it and end it.
class QuitTest : public ::testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        exe = QString::fromStdString(dir.file("quavix"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
    }

    std::unique_ptr<PlayerRun> start(const QString& name)
    {
        const QuitCase& c = GetParam();
        auto player = std::make_unique<PlayerRun>(PlayerRun::Options{
            exe, c.atStartUp ? QStringList{name} : QStringList{}, playerFolder(), bus.address(), false});
        EXPECT_TRUE(player->started());
        if (!c.atStartUp) {
            EXPECT_TRUE(bus.waitForName(MprisClient::Service)) << player->errorOutput().toStdString();
            // Not waited for: the answer comes when the add is over.
            QDBusMessage open =
                QDBusMessage::createMethodCall(MprisClient::Service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                               MprisClient::Player, QStringLiteral("OpenUri"));
            open << (isAddress(name) ? name : QUrl::fromLocalFile(name).toString());
            EXPECT_TRUE(bus.connection().send(open));
        }
        return player;
    }

    // Quits the way the case says; the time it took the process to end, or
    // -1 when it did not end.
    qint64 quit(PlayerRun& player)
    {
        QElapsedTimer clock;
        clock.start();
        if (GetParam().signal != 0) {
            ::kill(pid_t(player.process().processId()), GetParam().signal);
        } else {
            QDBusMessage quit =
                QDBusMessage::createMethodCall(MprisClient::Service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                               MprisClient::Root, QStringLiteral("Quit"));
            EXPECT_TRUE(bus.connection().send(quit));
        }
        if (!player.process().waitForFinished(5000))
            return -1;
        return clock.elapsed();
    }

    // The first file the player left in its runtime folder; empty when none.
    QString leftInRunFolder() const
    {
        QDirIterator left(playerFolder() + QStringLiteral("/run"), QDir::Files | QDir::System | QDir::Hidden,
                          QDirIterator::Subdirectories);
        return left.hasNext() ? left.next() : QString();
    }

    static bool isAddress(const QString& name) { return name.startsWith(QLatin1String("http://")); }
    QString playerFolder() const { return QString::fromStdString(dir.file("player")); }

    TempDir dir;
    PrivateBus bus;
    QString exe;
};

class QuitDuringSearch : public QuitTest {
protected:
    void SetUp() override
    {
        QuitTest::SetUp();
        tree = QString::fromStdString(dir.file("tree"));
        makeTree(tree.toStdString());
    }

    bool waitUntilSearching(qint64 pid)
    {
        return testing_support::waitUntil([&] { return listsInside(pid, tree); }, std::chrono::seconds(20));
    }

    QString tree;
};

TEST_P(QuitDuringSearch, EndsWithinASecondWithSettingsWrittenAndLockReleased)
{
    const std::unique_ptr<PlayerRun> player = start(tree);
    ASSERT_TRUE(waitUntilSearching(player->process().processId())) << "the search never began";

    const qint64 took = quit(*player);
    ASSERT_GE(took, 0) << "the player did not end";
    EXPECT_LT(took, 1000) << "quitting took " << took << " ms";
    EXPECT_EQ(player->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player->process().exitCode(), 0);
    // The orderly way out, not the last-resort one: settings written, the
    // runtime folder left as found.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("quavix.ini")))) << "settings were not written";
    EXPECT_EQ(leftInRunFolder(), QString()) << "left behind in the runtime folder";
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitDuringSearch,
                         ::testing::Values(QuitCase{"TermAtStartUp", true, SIGTERM},
                                           QuitCase{"IntAtStartUp", true, SIGINT},
                                           QuitCase{"HupAtStartUp", true, SIGHUP},
                                           QuitCase{"TermLater", false, SIGTERM}, QuitCase{"BusQuitLater", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A station link whose server never answers, being fetched: quitting ends
// the process as quickly and closes the connection.
class QuitDuringLinkFetch : public QuitTest {};

TEST_P(QuitDuringLinkFetch, EndsWithinASecondAndClosesTheConnection)
{
    testing_support::RawServer silent;
    const std::unique_ptr<PlayerRun> player = start(QString::fromStdString(silent.url("radio/list.pls")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return silent.connections() > 0; }, std::chrono::seconds(20)))
        << "the link was never fetched";

    const qint64 took = quit(*player);
    ASSERT_GE(took, 0) << "the player did not end";
    EXPECT_LT(took, 1000) << "quitting took " << took << " ms";
    EXPECT_EQ(player->process().exitCode(), 0);
    EXPECT_TRUE(silent.allClosedWithin(1000));
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitDuringLinkFetch,
                         ::testing::Values(QuitCase{"TermAtStartUp", true, SIGTERM},
                                           QuitCase{"BusQuitLater", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cue sheet whose data file is a pipe no one writes to, named with a
// track beside it (the disc to be read for its tracks, or a track of it in
// a playlist file, which the player opens as it plays it): the disc adds
// or plays nothing, the other track plays, and quitting ends the process
// as quickly, the orderly way.
class QuitWithADiscOnAPipe : public QuitTest {
protected:
    void SetUp() override
    {
        QuitTest::SetUp();
        const std::string folder = dir.file("disc");
        std::filesystem::create_directories(folder);
        cue = QString::fromStdString(testing_support::writeCdImage(folder, {{440.0, 0.3, 150}}));
        std::filesystem::remove(folder + "/disc.bin");
        ASSERT_EQ(::mkfifo((folder + "/disc.bin").c_str(), 0600), 0);
        testing_support::writeWav(dir.file("tone.wav"), testing_support::sine(440, 30.0, 44100, 2, 0.3), 44100, 2);
    }

    // Starts the player on names and quits it the way the case says.
    void playAndQuit(const QStringList& names)
    {
        PlayerRun player(PlayerRun::Options{exe, names, playerFolder(), bus.address(), false});
        ASSERT_TRUE(player.started());
        ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << player.errorOutput().toStdString();
        const MprisClient mpris(bus.connection());
        // A track being opened reads as playing already: the one that plays
        // is known by its title.
        const auto playsTone = [&] {
            return mpris.status() == QLatin1String("Playing") && mpris.title() == QLatin1String("tone");
        };
        EXPECT_TRUE(MprisClient::waitFor(playsTone, 20000))
            << "the track beside the disc never played; playing: " << mpris.title().toStdString();

        const qint64 took = quit(player);
        ASSERT_GE(took, 0) << "the player did not end";
        EXPECT_LT(took, 1000) << "quitting took " << took << " ms";
        EXPECT_EQ(player.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player.process().exitCode(), 0);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("quavix.ini")))) << "settings were not written";
        EXPECT_EQ(leftInRunFolder(), QString()) << "left behind in the runtime folder";
    }

    QString cue;
};

TEST_P(QuitWithADiscOnAPipe, DiscToReadBesideATrack)
{
    playAndQuit({QStringLiteral("cdda://") + cue, QString::fromStdString(dir.file("tone.wav"))});
}

TEST_P(QuitWithADiscOnAPipe, TrackOfTheDiscInAPlaylistFile)
{
    const std::string list = dir.file("list.m3u");
    testing_support::writeFile(list, CdAddressOf(cue, 1).toStdString() + "\n" + dir.file("tone.wav") + "\n");
    playAndQuit({QString::fromStdString(list)});
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWithADiscOnAPipe,
                         ::testing::Values(QuitCase{"Term", true, SIGTERM}, QuitCase{"Int", true, SIGINT},
                                           QuitCase{"Hup", true, SIGHUP}, QuitCase{"BusQuit", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
