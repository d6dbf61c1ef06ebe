// "Open with" from the desktop while a player runs: two real player
// processes on a test bus, the second started as the desktop entry starts
// it, and the socket they share attacked by hand.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "MprisClient.h"
#include "PlayerRun.h"
#include "PrivateBus.h"
#include "TestFiles.h"
#include "base/UniqueFd.h"

namespace {

using testing_support::TempDir;

// Between the second start and the first playing what it handed over.
constexpr qint64 kHandOverMs = 300;

class OpenWith : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        exe = QString::fromStdString(dir.file("quavix"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
        QDir().mkpath(elsewhere);
        testing_support::writeWav(dir.file("elsewhere/song one.wav"),
                                  testing_support::sine(440.0, 20.0, 8000, 1, 0.5), 8000, 1);
        first = start({});
        ASSERT_TRUE(first->started());
        ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << first->errorOutput().toStdString();
        ASSERT_EQ(client.status(), QStringLiteral("Stopped"));
    }

    void TearDown() override
    {
        if (first) {
            EXPECT_TRUE(first->terminate()) << first->errorOutput().toStdString();
        }
    }

    // A start in the same session: the same runtime folder and bus.
    std::unique_ptr<PlayerRun> start(const QStringList& arguments)
    {
        return std::make_unique<PlayerRun>(
            PlayerRun::Options{exe, arguments, folder, bus.address(), false, {}, {}, elsewhere});
    }

    QString playing() const
    {
        return QUrl(client.metadata().value(QStringLiteral("xesam:url")).toString()).toLocalFile();
    }

    // From the second start until the first plays the file.
    qint64 openWithMs()
    {
        QElapsedTimer took;
        took.start();
        auto second = start({QStringLiteral("--from-desktop"), QStringLiteral("song one.wav")});
        EXPECT_TRUE(second->started());
        const bool plays = MprisClient::waitFor(
            [&] { return client.status() == QLatin1String("Playing") && playing() == song; }, 10000);
        const qint64 ms = took.elapsed();
        EXPECT_TRUE(plays) << "status " << client.status().toStdString() << ", playing " << playing().toStdString();
        EXPECT_TRUE(second->process().waitForFinished(10000));
        EXPECT_EQ(second->process().exitCode(), 0) << second->errorOutput().toStdString();
        return ms;
    }

    QString socketPath() const { return folder + QStringLiteral("/run/quavix-%1.socket").arg(getuid()); }

    TempDir dir;
    PrivateBus bus;
    MprisClient client{bus.connection()};
    QString exe;
    const QString folder = QString::fromStdString(dir.file("session"));
    const QString elsewhere = QString::fromStdString(dir.file("elsewhere"));
    const QString song = QString::fromStdString(dir.file("elsewhere/song one.wav"));
    std::unique_ptr<PlayerRun> first;
};

TEST_F(OpenWith, PlainSecondStartAddsNothingADesktopStartAddsAndPlays)
{
    auto plain = start({QStringLiteral("song one.wav")});
    ASSERT_TRUE(plain->process().waitForFinished(10000));
    EXPECT_EQ(plain->process().exitCode(), 0) << plain->errorOutput().toStdString();
    // Given the time a hand-over would take several times over.
    EXPECT_FALSE(MprisClient::waitFor([&] { return client.status() != QLatin1String("Stopped"); }, 1000));
    EXPECT_TRUE(playing().isEmpty()) << playing().toStdString();

    const qint64 ms = openWithMs();
    EXPECT_LE(ms, kHandOverMs);
    RecordProperty("open_with_ms", int(ms));
}

// Whatever reaches the socket besides a later start's request is refused;
// the player plays on and hears the next desktop start.
TEST_F(OpenWith, HostileMessagesAreRefusedAndThePlayerGoesOn)
{
    const auto connectRaw = [&] {
        auto fd = std::make_unique<UniqueFd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath());
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        EXPECT_EQ(::connect(fd->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        return fd;
    };
    const auto size = [](quint32 n) {
        QByteArray out;
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((n >> shift) & 0xff));
        return out;
    };
    // Sends what the socket takes without waiting; the player may close it
    // at any point.
    const auto sendSome = [](const UniqueFd& fd, const QByteArray& bytes) {
        QElapsedTimer waited;
        waited.start();
        for (qsizetype sent = 0; sent < bytes.size() && waited.elapsed() < 5000;) {
            const ssize_t put = ::send(fd.get(), bytes.constData() + sent, size_t(bytes.size() - sent),
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0)
                sent += put;
            else if (errno != EAGAIN)
                return;
            else
                ::usleep(1000);
        }
    };
    QByteArray million;
    million.reserve(5 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        million += size(1) + "a";
    QByteArray garbage(200000, '\0');
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) & 0xff);

    auto stalled = connectRaw();
    sendSome(*stalled, QByteArrayLiteral("open\n") + size(5000) + size(20) + "/never");
    for (const QByteArray& hostile : {QByteArrayLiteral("open\n") + size(0xffffffffu) + "x",
                                      QByteArrayLiteral("open\n") + size(quint32(million.size())) + million, garbage}) {
        auto fd = connectRaw();
        sendSome(*fd, hostile);
    }
    ASSERT_EQ(first->process().state(), QProcess::Running);
    EXPECT_EQ(client.status(), QStringLiteral("Stopped")) << "the player answers its bus and took nothing";

    // While the stalled peer still waits for its deadline.
    const qint64 ms = openWithMs();
    EXPECT_LE(ms, kHandOverMs);
    EXPECT_EQ(first->process().state(), QProcess::Running);
}

}  // namespace
