// Quitting always quits: a signal as a desktop sends it at log-out, or the
// media controls' Quit, while the player searches a big folder tree (the
// one on its command line, or one opened later) ends the process within a
// second, with its settings written and its single-instance lock released;
// nothing found is added or played afterwards.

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

#include "MprisClient.h"
#include "PlayerRun.h"
#include "PrivateBus.h"
#include "TestFiles.h"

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
    bool atStartUp;      // the tree on the command line, else opened over the bus later
    int signal;          // 0: the media controls' Quit
};

class QuitDuringSearch : public ::testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        tree = QString::fromStdString(dir.file("tree"));
        makeTree(tree.toStdString());
        exe = QString::fromStdString(dir.file("quavix"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
    }

    bool waitUntilSearching(qint64 pid)
    {
        QElapsedTimer clock;
        clock.start();
        while (!listsInside(pid, tree)) {
            if (clock.elapsed() > 20000)
                return false;
            QThread::msleep(2);
        }
        return true;
    }

    TempDir dir;
    PrivateBus bus;
    QString tree;
    QString exe;
};

TEST_P(QuitDuringSearch, EndsWithinASecondWithSettingsWrittenAndLockReleased)
{
    const QuitCase& c = GetParam();
    const QString folder = QString::fromStdString(dir.file("player"));
    PlayerRun player(PlayerRun::Options{exe, c.atStartUp ? QStringList{tree} : QStringList{}, folder,
                                        bus.address(), false});
    ASSERT_TRUE(player.started());
    const qint64 pid = player.process().processId();
    if (!c.atStartUp) {
        ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << player.errorOutput().toStdString();
        // Not waited for: the answer comes when the search is over.
        QDBusMessage open = QDBusMessage::createMethodCall(MprisClient::Service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                           MprisClient::Player, QStringLiteral("OpenUri"));
        open << QUrl::fromLocalFile(tree).toString();
        ASSERT_TRUE(bus.connection().send(open));
    }
    ASSERT_TRUE(waitUntilSearching(pid)) << "the search never began";

    QElapsedTimer clock;
    clock.start();
    if (c.signal != 0) {
        ::kill(pid_t(pid), c.signal);
    } else {
        QDBusMessage quit = QDBusMessage::createMethodCall(MprisClient::Service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                           MprisClient::Root, QStringLiteral("Quit"));
        ASSERT_TRUE(bus.connection().send(quit));
    }
    ASSERT_TRUE(player.process().waitForFinished(5000)) << "the player did not end";
    const qint64 took = clock.elapsed();
    EXPECT_LT(took, 1000) << "quitting took " << took << " ms";
    EXPECT_EQ(player.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.process().exitCode(), 0);
    // The orderly way out, not the last-resort one: settings written, the
    // runtime folder left as found.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("quavix.ini")))) << "settings were not written";
    QDirIterator left(folder + QStringLiteral("/run"), QDir::Files | QDir::System | QDir::Hidden,
                      QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << "left behind: " << left.next().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitDuringSearch, ::testing::Values(
    QuitCase{"TermAtStartUp", true, SIGTERM},
    QuitCase{"IntAtStartUp", true, SIGINT},
    QuitCase{"HupAtStartUp", true, SIGHUP},
    QuitCase{"TermLater", false, SIGTERM},
    QuitCase{"BusQuitLater", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
