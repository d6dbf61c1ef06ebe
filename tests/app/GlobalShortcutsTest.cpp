// The desktop's shortcut portal, played by a portal of the test's own on a
// test bus, against the real player process: what it binds, how soon a
// shortcut acts, and that a portal that misbehaves changes nothing.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "FakePortal.h"
#include "MprisClient.h"
#include "PlayerRun.h"
#include "PrivateBus.h"
#include "TestFiles.h"

namespace {

using testing_support::TempDir;

constexpr int kTrackMs = 30000;

QString makeTrack(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    testing_support::writeWav(path, testing_support::sine(440.0, kTrackMs / 1000.0, 8000, 1, 0.5), 8000, 1);
    return QString::fromStdString(path);
}

class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        exe = QString::fromStdString(dir.file("quavix"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
        first = makeTrack(dir, "first.wav");
        second = makeTrack(dir, "second track.wav");
    }

    void TearDown() override
    {
        if (player) {
            EXPECT_TRUE(player->terminate()) << player->errorOutput().toStdString();
        }
    }

    // The player with the shortcuts chosen or not, playing its first track.
    void startPlayer(bool chosen)
    {
        if (chosen)
            testing_support::writeFile(dir.file("quavix.ini"), "[options]\nglobalshortcuts=1\n");
        player = std::make_unique<PlayerRun>(
            PlayerRun::Options{exe, {first, second}, QString::fromStdString(dir.file("player")), bus.address(), false});
        ASSERT_TRUE(player->started());
        ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << player->errorOutput().toStdString();
        ASSERT_TRUE(MprisClient::waitFor([&] { return client.status() == QLatin1String("Playing"); }))
            << "status " << client.status().toStdString();
    }

    // Lets the player and the portal talk for a while.
    static void settle(int ms)
    {
        MprisClient::waitFor([] { return false; }, ms);
    }

    // Sends the shortcut and asks the player until the change shows; the
    // time from the signal to the change in microseconds, -1 when it did
    // not come. The bus keeps one sender's messages in order, so the first
    // answer already follows the shortcut.
    qint64 timedActivation(FakePortal& portal, const QString& session, const QString& id,
                           const std::function<bool()>& changed)
    {
        QElapsedTimer clock;
        clock.start();
        portal.activate(session, id);
        while (clock.elapsed() < 5000) {
            if (changed())
                return clock.nsecsElapsed() / 1000;
        }
        return -1;
    }

    TempDir dir;
    PrivateBus bus;
    MprisClient client{bus.connection()};
    QString exe;
    QString first;
    QString second;
    std::unique_ptr<PlayerRun> player;
};

TEST_F(Shortcuts, BindsTheFourOnceAndActsOnEachAtOnce)
{
    FakePortal portal(bus.connection(), FakePortal::Answer::Normal);
    ASSERT_TRUE(portal.registered());
    startPlayer(true);
    ASSERT_TRUE(MprisClient::waitFor([&] { return !portal.binds.isEmpty(); })) << portal.calls.join(' ').toStdString();
    settle(500);
    ASSERT_EQ(portal.binds.size(), 1) << portal.calls.join(' ').toStdString();
    ASSERT_EQ(portal.sessions.size(), 1);
    const FakePortal::Bind bind = portal.binds.first();
    EXPECT_EQ(bind.session, portal.sessions.first());
    struct Expected {
        const char* id;
        const char* description;
        const char* trigger;
    };
    const Expected expected[] = {
        {"play-pause", "再生／一時停止", "XF86AudioPlay"},
        {"stop", "停止", "XF86AudioStop"},
        {"next", "次の曲", "XF86AudioNext"},
        {"previous", "前の曲", "XF86AudioPrev"},
    };
    ASSERT_EQ(bind.shortcuts.size(), 4);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(bind.shortcuts[n].id, QLatin1String(expected[n].id));
        EXPECT_EQ(bind.shortcuts[n].description, QString::fromUtf8(expected[n].description));
        EXPECT_EQ(bind.shortcuts[n].trigger, QLatin1String(expected[n].trigger));
    }

    const QString session = portal.sessions.first();
    struct Step {
        const char* id;
        std::function<bool()> changed;
    };
    const Step steps[] = {
        {"play-pause", [&] { return client.status() == QLatin1String("Paused"); }},
        {"play-pause", [&] { return client.status() == QLatin1String("Playing"); }},
        {"next", [&] { return client.title() == QLatin1String("second track"); }},
        {"previous", [&] { return client.title() == QLatin1String("first"); }},
        {"stop", [&] { return client.status() == QLatin1String("Stopped"); }},
        {"play-pause", [&] { return client.status() == QLatin1String("Playing"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        const qint64 us = timedActivation(portal, session, QLatin1String(step.id), step.changed);
        ASSERT_GE(us, 0) << "no change; status " << client.status().toStdString();
        // The goal is 60 ms; this only catches a shortcut left to a timer.
        EXPECT_LT(us, 200000);
        std::printf("shortcut %s acted on in %.2f ms\n", step.id, double(us) / 1000.0);
        settle(150);  // past the echo window of the media interface
    }
    // Other options changing (shuffle, here through the media interface)
    // leave the session as it is.
    ASSERT_TRUE(client.set(QStringLiteral("Shuffle"), true));
    settle(300);
    EXPECT_EQ(portal.sessions.size(), 1);
    EXPECT_EQ(portal.binds.size(), 1);
}

TEST_F(Shortcuts, KeysTheDesktopKeptAreNotAskedForAgain)
{
    FakePortal portal(bus.connection(), FakePortal::Answer::Normal);
    ASSERT_TRUE(portal.registered());
    startPlayer(true);
    ASSERT_TRUE(MprisClient::waitFor([&] { return portal.binds.size() == 1; }));
    ASSERT_TRUE(player->terminate()) << player->errorOutput().toStdString();
    player.reset();

    startPlayer(true);
    ASSERT_TRUE(MprisClient::waitFor([&] {
        return portal.sessions.size() == 2 && portal.calls.count("ListShortcuts") == 2;
    })) << portal.calls.join(' ').toStdString();
    settle(500);
    EXPECT_EQ(portal.binds.size(), 1) << portal.calls.join(' ').toStdString();
    EXPECT_GE(timedActivation(portal, portal.sessions.last(), QStringLiteral("play-pause"),
                              [&] { return client.status() == QLatin1String("Paused"); }),
              0);
    // The earlier run's session is gone: its shortcuts act no more.
    settle(150);
    portal.activate(portal.sessions.first(), QStringLiteral("play-pause"));
    settle(300);
    EXPECT_EQ(client.status(), QLatin1String("Paused"));
}

TEST_F(Shortcuts, NotChosenNothingIsAskedAndNothingActs)
{
    FakePortal portal(bus.connection(), FakePortal::Answer::Normal);
    ASSERT_TRUE(portal.registered());
    startPlayer(false);
    settle(1000);
    EXPECT_TRUE(portal.calls.isEmpty()) << portal.calls.join(' ').toStdString();
    // Whatever session a signal names.
    for (const char* session : {"/org/freedesktop/portal/desktop/session/1_1/quavix_session2", "/"})
        portal.activate(QLatin1String(session), QStringLiteral("stop"));
    settle(300);
    EXPECT_EQ(client.status(), QLatin1String("Playing"));
}

// The portal's own signals for another session or of ids the player did
// not bind, and a look-alike signal from another bus client, do nothing.
TEST_F(Shortcuts, ActivatedForOthersOrFromOthersDoesNothing)
{
    FakePortal portal(bus.connection(), FakePortal::Answer::Normal);
    ASSERT_TRUE(portal.registered());
    startPlayer(true);
    ASSERT_TRUE(MprisClient::waitFor([&] { return portal.binds.size() == 1; }));
    settle(200);
    const QString ours = portal.sessions.first();
    portal.activate(ours + QStringLiteral("x"), QStringLiteral("stop"));
    portal.activate(QStringLiteral("/org/freedesktop/portal/desktop/session/1_99/other"), QStringLiteral("stop"));
    portal.activate(ours, QStringLiteral("quit"));
    portal.activate(ours, QString());
    {
        QDBusMessage garbled = QDBusMessage::createSignal(
            FakePortal::Path, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
        garbled << ours;  // a string, not a path, and nothing more
        bus.connection().send(garbled);
    }
    // Another client of the bus, not the portal, names our session.
    const QString otherName = QStringLiteral("shortcut-spoofer");
    QDBusConnection other = QDBusConnection::connectToBus(bus.address(), otherName);
    ASSERT_TRUE(other.isConnected());
    QDBusMessage spoofed = QDBusMessage::createSignal(
        FakePortal::Path, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
    spoofed << QVariant::fromValue(QDBusObjectPath(ours)) << QStringLiteral("stop") << quint64(1) << QVariantMap();
    other.send(spoofed);
    settle(500);
    QDBusConnection::disconnectFromBus(otherName);
    EXPECT_EQ(client.status(), QLatin1String("Playing"));
    // And the player still acts on its own.
    EXPECT_GE(timedActivation(portal, ours, QStringLiteral("stop"),
                              [&] { return client.status() == QLatin1String("Stopped"); }),
              0);
}

// A key the desktop sends both ways acts once; the media interface alone
// still acts at every call.
TEST_F(Shortcuts, AKeyThatComesBothWaysActsOnce)
{
    FakePortal portal(bus.connection(), FakePortal::Answer::Normal);
    ASSERT_TRUE(portal.registered());
    startPlayer(true);
    ASSERT_TRUE(MprisClient::waitFor([&] { return portal.binds.size() == 1; }));
    settle(200);
    portal.activate(portal.sessions.first(), QStringLiteral("play-pause"));
    ASSERT_TRUE(client.call(QStringLiteral("PlayPause")));
    settle(300);
    EXPECT_EQ(client.status(), QLatin1String("Paused"));
    ASSERT_TRUE(client.call(QStringLiteral("PlayPause")));
    EXPECT_EQ(client.status(), QLatin1String("Playing"));
    ASSERT_TRUE(client.call(QStringLiteral("PlayPause")));
    EXPECT_EQ(client.status(), QLatin1String("Paused"));
    // The other way round: the media interface first, the portal's echo after.
    settle(150);
    ASSERT_TRUE(client.call(QStringLiteral("PlayPause")));
    portal.activate(portal.sessions.first(), QStringLiteral("play-pause"));
    settle(300);
    EXPECT_EQ(client.status(), QLatin1String("Playing"));
    // Past the window, each acts.
    portal.activate(portal.sessions.first(), QStringLiteral("play-pause"));
    settle(300);
    EXPECT_EQ(client.status(), QLatin1String("Paused"));
}

// However the portal misbehaves, the player plays on, answers at once and
// ends cleanly.
TEST_F(Shortcuts, AMisbehavingPortalChangesNothing)
{
    const struct {
        const char* name;
        FakePortal::Answer answer;
    } cases[] = {
        {"errors", FakePortal::Answer::Errors},          {"silent", FakePortal::Answer::Silent},
        {"declines", FakePortal::Answer::Declines},      {"garbled", FakePortal::Answer::Garbled},
        {"not offered", FakePortal::Answer::NotOffered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortal portal(bus.connection(), c.answer);
        ASSERT_TRUE(portal.registered());
        startPlayer(true);
        settle(800);
        EXPECT_TRUE(portal.binds.isEmpty() || c.answer == FakePortal::Answer::Declines);
        // Any session the portal made or the player could guess.
        QStringList sessions = portal.sessions;
        sessions << QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/quavix_session2");
        for (const QString& session : sessions)
            portal.activate(session, QStringLiteral("stop"));
        settle(300);
        EXPECT_EQ(client.status(), QLatin1String("Playing")) << portal.calls.join(' ').toStdString();
        QElapsedTimer answered;
        answered.start();
        EXPECT_TRUE(client.call(QStringLiteral("Pause")));
        EXPECT_LT(answered.elapsed(), 1000);
        ASSERT_TRUE(player->terminate()) << player->errorOutput().toStdString();
        player.reset();
        QFile::remove(QString::fromStdString(dir.file("quavix.ini")));
    }
}

// The portal goes while the player waits on it, and comes back: the new
// one is asked once.
TEST_F(Shortcuts, APortalThatGoesAndComesBackIsAskedAgain)
{
    FakePortal portal(bus.connection(), FakePortal::Answer::Normal);
    ASSERT_TRUE(portal.registered());
    portal.vanish();
    startPlayer(true);
    settle(500);
    EXPECT_TRUE(portal.binds.isEmpty());
    portal.reappear();
    ASSERT_TRUE(MprisClient::waitFor([&] { return portal.binds.size() == 1; })) << portal.calls.join(' ').toStdString();
    settle(300);
    EXPECT_EQ(portal.binds.size(), 1);
    EXPECT_GE(timedActivation(portal, portal.sessions.last(), QStringLiteral("play-pause"),
                              [&] { return client.status() == QLatin1String("Paused"); }),
              0);
}

}  // namespace
