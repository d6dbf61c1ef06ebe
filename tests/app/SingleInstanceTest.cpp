// One player at a time: in one process through the class, and with two
// real player processes.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TestFiles.h"
#include "app/SingleInstance.h"

namespace {

using testing_support::TempDir;

// A first start that has claimed its place in a folder of its own and
// counts the later starts that asked it to show its window.
class ClaimedFirst : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(first.claim());
        first.OnActivate = [this] { ++activations; };
    }

    TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    SingleInstance first{QStringLiteral("quavix-test"), folder};
    int activations = 0;
};

TEST_F(ClaimedFirst, LaterClaimFailsAndActivatesTheFirst)
{
    SingleInstance second(QStringLiteral("quavix-test"), folder);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(second.activateRunning());
    QElapsedTimer waited;
    waited.start();
    while (activations == 0 && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(activations, 1);
}

// Whatever else reaches the socket is dropped, and the first goes on
// listening; only its own user may reach it at all.
TEST_F(ClaimedFirst, OnlyTheActivateLineIsHeard)
{
    const QByteArray socketPath = QFile::encodeName(QDir(folder).filePath(QStringLiteral("quavix-test-%1.socket").arg(getuid())));
    struct stat status {};
    ASSERT_EQ(::stat(socketPath.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const auto send = [&](const QByteArray& bytes) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (!bytes.isEmpty()) {
            EXPECT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
        }
        ::shutdown(fd, SHUT_WR);
        QElapsedTimer waited;
        waited.start();
        char c;
        // The first closes every connection once it has judged it.
        for (;;) {
            const ssize_t got = ::recv(fd, &c, 1, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN) || waited.elapsed() > 3000)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ::close(fd);
    };
    for (const QByteArray& junk : {QByteArray(), QByteArrayLiteral("activ"), QByteArrayLiteral("hello\n"),
                                   QByteArrayLiteral("activate\nactivate\n"), QByteArray(4096, 'a')})
        send(junk);
    EXPECT_EQ(activations, 0);
    send(QByteArrayLiteral("activate\n"));
    EXPECT_EQ(activations, 1);
}

// A start that died between making its lock file and writing its details
// into it leaves an empty lock. A young one is a start going on now; an
// old one must not keep every later start away for ever.
struct EmptyLockCase {
    const char* name;
    int ageSeconds;
    bool claimed;
};

void PrintTo(const EmptyLockCase& c, std::ostream* os)
{
    *os << c.name;
}

class EmptyLock : public ::testing::TestWithParam<EmptyLockCase> {};

TEST_P(EmptyLock, IsTakenOverOnlyOnceItIsOld)
{
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QString lock = QDir(folder).filePath(QStringLiteral("quavix-test-%1.lock").arg(getuid()));
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-GetParam().ageSeconds),
                                 QFileDevice::FileModificationTime));
    file.close();

    SingleInstance instance(QStringLiteral("quavix-test"), folder);
    EXPECT_EQ(instance.claim(), GetParam().claimed);
    if (GetParam().claimed) {
        EXPECT_GT(QFileInfo(lock).size(), 0) << "the new owner's details";
    }
}

INSTANTIATE_TEST_SUITE_P(Ages, EmptyLock,
                         ::testing::Values(EmptyLockCase{"JustMade", 0, false}, EmptyLockCase{"LeftBehind", 60, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The player itself, copied to a folder of its own so its settings land
// there, started offscreen with a private runtime folder.
class Processes : public ::testing::Test {
protected:
    Processes()
    {
        exe = QString::fromStdString(dir.file("quavix"));
        QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe);
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        runtime = QString::fromStdString(dir.file("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(exe, arguments);
        process->waitForStarted();
        return process;
    }

    // The lock is made, then its owner's details are written into it.
    bool lockTaken() const
    {
        return QFileInfo(QDir(runtime).filePath(QStringLiteral("quavix-%1.lock").arg(getuid()))).size() > 0;
    }

    bool waitFor(const std::function<bool()>& condition, int ms = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    TempDir dir;
    QString exe;
    QString runtime;
};

TEST_F(Processes, SecondStartEndsAndTheFirstRunsOn)
{
    auto first = start();
    ASSERT_TRUE(waitFor([&] { return lockTaken(); }));
    QThread::msleep(300);  // listening

    auto second = start({QString::fromStdString(dir.file("ignored.mp3"))});
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    // Ended politely, the first writes its settings on the way out.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("quavix.ini"))));
}

// A player that was killed leaves its lock behind; the next start runs.
TEST_F(Processes, LockOfAKilledPlayerIsTakenOver)
{
    auto killed = start();
    ASSERT_TRUE(waitFor([&] { return lockTaken(); }));
    killed->kill();
    killed->waitForFinished();
    ASSERT_TRUE(lockTaken());
    auto next = start();
    EXPECT_FALSE(next->waitForFinished(2000));
    EXPECT_EQ(next->state(), QProcess::Running);
    next->terminate();
    next->waitForFinished(10000);
}

TEST_F(Processes, TwoStartsAtOnceNeverBothRun)
{
    auto a = start();
    auto b = start();
    // One of them ends by itself; the other keeps running.
    ASSERT_TRUE(waitFor([&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }));
    QThread::msleep(500);
    const bool aRuns = a->state() == QProcess::Running;
    const bool bRuns = b->state() == QProcess::Running;
    EXPECT_NE(aRuns, bRuns);
    QProcess* ended = aRuns ? b.get() : a.get();
    EXPECT_EQ(ended->exitCode(), 0);
    (aRuns ? a : b)->terminate();
    (aRuns ? a : b)->waitForFinished(10000);
}

}  // namespace
