// The diagnostics log of the real player, offscreen: with
// QT_LOGGING_RULES="quavix.*=true" each fault a user meets prints one line
// that says what failed and why, however often the player meets it again;
// with the log off, not one line. --log switches it on too, and is never
// taken for a name.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "LoopbackServer.h"
#include "PlayerRun.h"
#include "QtPrinters.h"
#include "SoundServer.h"
#include "TestFiles.h"

namespace {

using testing_support::TempDir;

constexpr int kWaitMs = 30000;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The lines that begin with `start`.
int linesStarting(const QString& log, const QString& start)
{
    int count = 0;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.startsWith(start))
            ++count;
    }
    return count;
}

// A player, and what it has written to standard error so far.
class LoggingPlayer {
public:
    LoggingPlayer(const QString& folder, const QStringList& names, const QStringList& environment,
                  const QString& workingFolder = {})
        : FRun({QStringLiteral(QUAVIX_EXECUTABLE), names, folder, {}, false, {}, environment, workingFolder})
    {
    }

    bool started() const { return FRun.started(); }

    // Until `done` holds of what it wrote, or the player ended.
    template <class Done>
    bool waitFor(Done done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done(read())) {
            if (clock.elapsed() > kWaitMs || FRun.process().state() == QProcess::NotRunning)
                return done(read());
            FRun.process().waitForReadyRead(20);
        }
        return true;
    }
    bool waitForLine(const QString& start)
    {
        return waitFor([&](const QString& log) { return linesStarting(log, start) > 0; });
    }

    // Which of the files the player holds open first: it plays it, so what
    // came before it in the list has been met. Empty when none in time.
    QString waitUntilPlayingOneOf(const QStringList& files)
    {
        QString playing;
        waitFor([&](const QString&) {
            playing = holdsOpen(files);
            return !playing.isEmpty();
        });
        return playing;
    }

    // Quits as a desktop does at log-out; everything it wrote.
    QString quit()
    {
        EXPECT_TRUE(FRun.terminate()) << "the player did not quit";
        return read();
    }

    QString read()
    {
        FLog += FRun.errorOutput();
        return FLog;
    }

private:
    QString holdsOpen(const QStringList& files)
    {
        QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(FRun.process().processId()), QDir::System | QDir::Files);
        while (fds.hasNext()) {
            const QString target = QFileInfo(fds.next()).symLinkTarget();
            for (const QString& file : files) {
                if (target == QFileInfo(file).absoluteFilePath())
                    return file;
            }
        }
        return {};
    }

    PlayerRun FRun;
    QString FLog;
};

enum class Fault { DeadStation, MissingPage, MissingFile, NoSoundServer, BrokenPlaylist };

struct FaultCase {
    const char* name;
    Fault fault;
    const char* line;  // its whole text, or its beginning where a library words the reason
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiagnosticsLog : public ::testing::Test {
protected:
    DiagnosticsLog()
    {
        testing_support::writeWav(good.toStdString(), testing_support::sine(440, 30, 22050, 1, 0.2), 22050, 1, 8);
        testing_support::writeWav(intro.toStdString(), testing_support::sine(440, 0.2, 22050, 1, 0.2), 22050, 1, 8);
    }

    // The names and settings with which the player meets the fault, the
    // good track last.
    QStringList namesFor(Fault fault)
    {
        switch (fault) {
        case Fault::DeadStation:
            return {QStringLiteral("http://127.0.0.1:%1/station").arg(testing_support::closedPort()), good};
        case Fault::MissingPage:
            if (!FServer)
                FServer.emplace(testing_support::LoopbackServer::http(dir.path().string()));
            return {qs(FServer->url("gone.mp3")), good};
        case Fault::MissingFile:
            // Not first: a file that does not open leaves a stopped player stopped.
            return {intro, qs(dir.file("gone.mp3")), good};
        case Fault::NoSoundServer:
            return {good};
        case Fault::BrokenPlaylist:
            return {brokenPlaylist()};
        }
        return {};
    }

    // Entries left out three ways, then the good track.
    QString brokenPlaylist()
    {
        const std::string pls = dir.file("broken.pls");
        testing_support::writeFile(pls, "[playlist]\nFile1=" + dir.file("gone.mp3")
                                            + "\nTitle2=only a title\nFile3=" + good.toStdString()
                                            + "\nFile4=" + good.toStdString() + "\nNumberOfEntries=3\n");
        return qs(pls);
    }

    // With SDL's dummy device, unless the sound server is to be missing.
    QStringList environment(bool log, bool noServer) const
    {
        QStringList settings{log ? QStringLiteral("QT_LOGGING_RULES=quavix.*=true")
                                 : QStringLiteral("QT_LOGGING_RULES"),
                             QStringLiteral("QT_LOGGING_CONF")};
        if (noServer)
            settings << QStringLiteral("SDL_AUDIODRIVER")
                     << QStringLiteral("PULSE_SERVER=unix:") + qs(dir.file("gone"));
        return settings;
    }

    QString playerFolder() { return qs(dir.file("player" + std::to_string(++FRuns))); }

    TempDir dir;
    const QString good = qs(dir.file("good.wav"));    // plays long enough to be seen playing
    const QString intro = qs(dir.file("intro.wav"));  // ends at once

private:
    std::optional<testing_support::LoopbackServer> FServer;
    int FRuns = 0;
};

class FaultLine : public DiagnosticsLog, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultLine, SaysWhyInOneLine)
{
    const FaultCase& c = GetParam();
    LoggingPlayer player(playerFolder(), namesFor(c.fault), environment(true, c.fault == Fault::NoSoundServer));
    ASSERT_TRUE(player.started());
    ASSERT_EQ(player.waitUntilPlayingOneOf({good}), good) << "the good track did not play; the player wrote:\n"
                                                          << player.read().toStdString();
    // The deferred lines of the output's thread come moments later.
    if (c.fault == Fault::NoSoundServer)
        player.waitForLine(QLatin1String(c.line));
    const QString log = player.quit();
    EXPECT_EQ(linesStarting(log, QLatin1String(c.line)), 1) << "expected once: " << c.line << "\nthe player wrote:\n"
                                                            << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultLine,
    ::testing::Values(
        FaultCase{"DeadStation", Fault::DeadStation,
                  "quavix.sound.net: the connection failed: Couldn't connect to server"},
        FaultCase{"MissingPage", Fault::MissingPage, "quavix.sound.net: the server answered with status 404"},
        FaultCase{"MissingFile", Fault::MissingFile, "quavix.engine: a file did not open: no such file"},
        FaultCase{"NoSoundServer", Fault::NoSoundServer, "quavix.sound.output: cannot reach the sound server ("},
        FaultCase{"BrokenPlaylist", Fault::BrokenPlaylist,
                  "quavix.playlist: a playlist left out 3 entries: 1 past NumberOfEntries, 1 without a file, "
                  "1 naming no file or address"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every fault at once, the log off: the player says nothing of them.
TEST_F(DiagnosticsLog, SaysNothingWhileOff)
{
    QStringList names;
    for (const Fault fault : {Fault::DeadStation, Fault::MissingPage, Fault::MissingFile, Fault::BrokenPlaylist})
        names << namesFor(fault).first();
    names << good;
    LoggingPlayer player(playerFolder(), names, environment(false, true));
    ASSERT_TRUE(player.started());
    ASSERT_EQ(player.waitUntilPlayingOneOf({good}), good) << player.read().toStdString();
    const QString log = player.quit();
    EXPECT_EQ(linesStarting(log, QStringLiteral("quavix.")), 0) << log.toStdString();
}

// --log is the log's switch, not a name: a folder of that name in the
// working folder joins only as ./--log.
TEST_F(DiagnosticsLog, LogSwitchIsNeverTakenForAName)
{
    const QString here = qs(dir.file("here"));
    QDir().mkpath(here + QStringLiteral("/--log"));
    const QString inside = here + QStringLiteral("/--log/inside.wav");
    QFile::copy(good, inside);

    {
        LoggingPlayer player(playerFolder(), {QStringLiteral("--log"), good}, environment(false, false), here);
        ASSERT_TRUE(player.started());
        EXPECT_EQ(player.waitUntilPlayingOneOf({good, inside}), good) << "--log was taken for the folder";
        const QString log = player.quit();
        EXPECT_EQ(linesStarting(log, QStringLiteral("quavix.engine: opened ") + good), 1)
            << "the switch did not turn the log on:\n"
            << log.toStdString();
    }
    LoggingPlayer player(playerFolder(), {QStringLiteral("./--log")}, environment(false, false), here);
    ASSERT_TRUE(player.started());
    EXPECT_EQ(player.waitUntilPlayingOneOf({inside}), inside) << "./--log did not add the folder";
    player.quit();
}

// A sound server that goes away while the player plays into it, is looked
// for again every quarter second, and comes back: its going is told once.
class DiagnosticsLogOnServer : public DiagnosticsLog {
protected:
    DiagnosticsLogOnServer() : FServer(testing_support::SoundServer::Kind::PulseAudio, dir.path() / "server") {}

    void SetUp() override
    {
        const std::string missing = FServer.missing();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(FServer.start()) << FServer.error();
    }

    testing_support::SoundServer FServer;
};

TEST_F(DiagnosticsLogOnServer, SaysOnceThatTheServerWentAway)
{
    // The server's own address, from this process's environment.
    LoggingPlayer player(playerFolder(), {good},
                         {QStringLiteral("QT_LOGGING_RULES=quavix.*=true"), QStringLiteral("SDL_AUDIODRIVER")});
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(player.waitForLine(QStringLiteral("quavix.sound.output: the sound server answers")))
        << player.read().toStdString();

    FServer.kill();
    const QString lost = QStringLiteral("quavix.sound.output: lost the sound server (");
    EXPECT_TRUE(player.waitForLine(lost)) << player.read().toStdString();
    ASSERT_TRUE(FServer.restart()) << FServer.error();
    EXPECT_TRUE(player.waitForLine(QStringLiteral("quavix.sound.output: the sound server answers again")))
        << player.read().toStdString();

    const QString log = player.quit();
    EXPECT_EQ(linesStarting(log, lost), 1) << log.toStdString();
}

}  // namespace
