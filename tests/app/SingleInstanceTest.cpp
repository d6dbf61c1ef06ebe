// One player at a time: in one process through the class, and with two
// real player processes.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>

#include "TestFiles.h"
#include "app/SingleInstance.h"
#include "base/FileNameCodec.h"
#include "base/UniqueFd.h"

namespace {

using testing_support::TempDir;

constexpr uid_t kNobody = 65534;

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// As root, hands a file to user nobody, as if another local user had made
// it; as anyone else, leaves it as it is.
void handToNobody(const QString& path)
{
    if (geteuid() == 0) {
        EXPECT_EQ(::lchown(encoded(path).constData(), kNobody, kNobody), 0) << path.toStdString();
    }
}

// A program at the player's names that is no player: it holds the lock and
// listens on the socket beside it, but never reads a word.
class Squatter {
public:
    explicit Squatter(const QString& folder, int backlog = 8)
        : FLock(QDir(folder).filePath(QStringLiteral("quavix-%1.lock").arg(getuid()))),
          FSocket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        EXPECT_TRUE(FLock.tryLock(0)) << FLock.fileName().toStdString();
        const QByteArray path = encoded(QDir(folder).filePath(QStringLiteral("quavix-%1.socket").arg(getuid())));
        FAddress.sun_family = AF_UNIX;
        std::memcpy(FAddress.sun_path, path.constData(), size_t(path.size()));
        EXPECT_EQ(::bind(FSocket.get(), reinterpret_cast<const sockaddr*>(&FAddress), sizeof FAddress), 0)
            << path.constData();
        EXPECT_EQ(::listen(FSocket.get(), backlog), 0);
        handToNobody(FLock.fileName());
        handToNobody(QFile::decodeName(path));
    }

    // Connects to itself until its queue takes no more.
    void fillQueue()
    {
        for (int i = 0; i < 64; ++i) {
            auto client = std::make_unique<UniqueFd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            if (::connect(client->get(), reinterpret_cast<const sockaddr*>(&FAddress), sizeof FAddress) != 0)
                return;
            FHeld.push_back(std::move(client));
        }
    }

    // Takes every waiting connection and keeps it unread; how many came in all.
    int acceptWaiting()
    {
        for (;;) {
            const int fd = ::accept4(FSocket.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return FAccepted;
            FHeld.push_back(std::make_unique<UniqueFd>(fd));
            ++FAccepted;
        }
    }

private:
    QLockFile FLock;
    UniqueFd FSocket;
    sockaddr_un FAddress{};
    std::vector<std::unique_ptr<UniqueFd>> FHeld;
    int FAccepted = 0;
};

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
    // The later start waits for the first to take its line; the first
    // answers from this thread's events.
    auto asked = std::async(std::launch::async, [&second] { return second.activateRunning(); });
    QElapsedTimer waited;
    waited.start();
    while (asked.wait_for(std::chrono::seconds(0)) != std::future_status::ready && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(asked.get()) << second.errorString().toStdString();
    EXPECT_EQ(activations, 1);
}

// Whatever else reaches the socket is dropped, and the first goes on
// listening; only its own user may reach it at all.
TEST_F(ClaimedFirst, OnlyTheActivateLineIsHeard)
{
    const QByteArray socketPath =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral("quavix-test-%1.socket").arg(getuid())));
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
                                   QByteArrayLiteral("activate\nactivate\n"), QByteArray(4096, 'a'),
                                   QByteArrayLiteral("activate \n"), QByteArrayLiteral("activate two words\n"),
                                   QByteArrayLiteral("activate tab\tin\n"),
                                   "activate " + QByteArray(257, 't') + '\n', "activate " + QByteArray(4096, 't')})
        send(junk);
    EXPECT_EQ(activations, 0);
    send(QByteArrayLiteral("activate\n"));
    EXPECT_EQ(activations, 1);
}

// The launcher's activation token reaches the first as it was given; what
// could not be one is left behind, and the request is still heard.
TEST_F(ClaimedFirst, ActivationTokenGoesWithTheRequest)
{
    struct TokenCase {
        QByteArray given;
        QByteArray arrives;
    };
    const QByteArray longest(256, 'k');
    for (const TokenCase& c : {TokenCase{"quavix-1_2:3/4+5=", "quavix-1_2:3/4+5="}, TokenCase{longest, longest},
                               TokenCase{"", ""}, TokenCase{"two words", ""}, TokenCase{"line\nbreak", ""},
                               TokenCase{QByteArray(257, 'k'), ""}, TokenCase{"caf\xc3\xa9", ""}}) {
        SingleInstance second(QStringLiteral("quavix-test"), folder);
        ASSERT_FALSE(second.claim());
        const int before = activations;
        auto asked = std::async(std::launch::async, [&] { return second.activateRunning(c.given); });
        QElapsedTimer waited;
        waited.start();
        while (asked.wait_for(std::chrono::seconds(0)) != std::future_status::ready && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(asked.get()) << c.given.toStdString();
        EXPECT_EQ(activations, before + 1) << c.given.toStdString();
        EXPECT_EQ(first.ActivationToken(), c.arrives) << c.given.toStdString();
    }
}

// A later start's side of the socket, written by hand: what it sends, and
// whether the first closed the connection (its sign that it judged it).
class RawPeer {
public:
    explicit RawPeer(const QString& folder)
        : FSocket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        const QByteArray path =
            QFile::encodeName(QDir(folder).filePath(QStringLiteral("quavix-test-%1.socket").arg(getuid())));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        connected = ::connect(FSocket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    // Never blocking: a full queue leaves it unconnected.
    // As much as the socket takes while the first reads in the meantime;
    // false once the first has closed it.
    bool send(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t put =
                ::send(FSocket.get(), bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0) {
                sent += put;
            } else if (errno == EAGAIN) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            } else {
                return false;
            }
        }
        return true;
    }

    // Pumps the first's events until it closes the connection.
    bool closedWithin(int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            char c;
            const ssize_t got = ::recv(FSocket.get(), &c, 1, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN))
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    }

    bool connected = false;

private:
    UniqueFd FSocket;
};

QByteArray sizeBytes(quint32 size)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((size >> shift) & 0xff));
    return out;
}

// A hand-over message as the protocol lays it out, names given as bytes.
QByteArray openMessage(const QList<QByteArray>& names)
{
    QByteArray body;
    for (const QByteArray& name : names)
        body += sizeBytes(quint32(name.size())) + name;
    return QByteArrayLiteral("open\n") + sizeBytes(quint32(body.size())) + body;
}

class HandOverFirst : public ClaimedFirst {
protected:
    void SetUp() override
    {
        ClaimedFirst::SetUp();
        first.OnOpen = [this](const QStringList& names) { opened.push_back(names); };
    }

    // A later start of this process's, answered from this thread's events.
    bool handOver(const QStringList& names, int* left = nullptr)
    {
        SingleInstance second(QStringLiteral("quavix-test"), folder);
        EXPECT_FALSE(second.claim());
        auto asked = std::async(std::launch::async, [&] { return second.handOver(names, left); });
        QElapsedTimer waited;
        waited.start();
        while (asked.wait_for(std::chrono::seconds(0)) != std::future_status::ready && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const bool heard = asked.get();
        EXPECT_TRUE(heard) << second.errorString().toStdString();
        return heard;
    }

    std::vector<QStringList> opened;
};

TEST_F(HandOverFirst, NamesArriveWholeAndInOrder)
{
    const QStringList names{QStringLiteral("/music/a b.wav"), DecodeFileName("/music/\xff\xfe raw.mp3"),
                            QStringLiteral("http://127.0.0.1:9/live"), QStringLiteral("/音楽/曲.ogg")};
    ASSERT_TRUE(handOver(names));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), names);
    EXPECT_EQ(EncodeFileName(opened.front().at(1)), QByteArray("/music/\xff\xfe raw.mp3"));
    EXPECT_EQ(activations, 0);
}

// The sender keeps to the bounds: what does not fit is left out and
// counted, the rest goes.
TEST_F(HandOverFirst, WhatDoesNotFitIsLeftOutAndCounted)
{
    QStringList names;
    for (int i = 0; i <= SingleInstance::kMaxNames; ++i)
        names << QStringLiteral("/m/%1.wav").arg(i);
    names.insert(3, QStringLiteral("/") + QString(SingleInstance::kMaxNameBytes, QLatin1Char('x')));
    int left = 0;
    ASSERT_TRUE(handOver(names, &left));
    EXPECT_EQ(left, 2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().size(), SingleInstance::kMaxNames);
    EXPECT_EQ(opened.front().at(3), QStringLiteral("/m/3.wav"));
}

// Whatever breaks the bounds or the layout is refused whole and the
// connection closed; the first goes on hearing the next start.
struct HostileCase {
    const char* name;
    std::function<QByteArray()> message;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileHandOver : public HandOverFirst, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileHandOver, IsRefusedAndTheFirstHearsOn)
{
    RawPeer peer(folder);
    ASSERT_TRUE(peer.connected);
    QElapsedTimer took;
    took.start();
    peer.send(GetParam().message());  // the first may close before all is sent
    EXPECT_TRUE(peer.closedWithin(SingleInstance::kPeerMs + 3000));
    EXPECT_TRUE(opened.empty()) << "took " << opened.front().size() << " names";
    EXPECT_EQ(activations, 0);
    ASSERT_TRUE(handOver({QStringLiteral("/after.wav")}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QStringList{QStringLiteral("/after.wav")});
}

INSTANTIATE_TEST_SUITE_P(
    Messages, HostileHandOver,
    ::testing::Values(
        HostileCase{"HugeLength", [] { return QByteArrayLiteral("open\n") + sizeBytes(0xffffffffu) + "abc"; }},
        HostileCase{"JustOverAMegabyte",
                    [] { return QByteArrayLiteral("open\n") + sizeBytes(SingleInstance::kMaxMessageBytes); }},
        HostileCase{"MillionNames",
                    [] {
                        QByteArray body;
                        body.reserve(5 * 1000000);
                        for (int i = 0; i < 1000000; ++i)
                            body += sizeBytes(1) + "a";
                        return QByteArrayLiteral("open\n") + sizeBytes(quint32(body.size())) + body;
                    }},
        HostileCase{"MoreNamesThanAllowedWithinTheSize",
                    [] { return openMessage(QList<QByteArray>(SingleInstance::kMaxNames + 1, "a")); }},
        HostileCase{"NameTooLong",
                    [] { return openMessage({QByteArray(SingleInstance::kMaxNameBytes + 1, 'a')}); }},
        HostileCase{"NameLongerThanTheBody",
                    [] { return QByteArrayLiteral("open\n") + sizeBytes(8) + sizeBytes(100) + "abcd"; }},
        HostileCase{"EmptyName", [] { return openMessage({"a", ""}); }},
        HostileCase{"NoNames", [] { return openMessage({}); }},
        HostileCase{"MoreThanAnnounced", [] { return openMessage({"/a.wav"}) + "trailing"; }},
        HostileCase{"CutShort", [] { return openMessage({"/a.wav"}).chopped(2); }},
        HostileCase{"Garbage",
                    [] {
                        QByteArray junk(70000, '\0');
                        for (qsizetype i = 0; i < junk.size(); ++i)
                            junk[i] = char((i * 7919) & 0xff);
                        return junk;
                    }},
        HostileCase{"OpenWithoutItsLine", [] { return QByteArrayLiteral("open") + sizeBytes(4); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A peer that starts a request and never finishes it is cut off after a
// short while; meanwhile, and afterwards, other starts are heard.
TEST_F(HandOverFirst, PeerThatNeverFinishesIsCutOff)
{
    RawPeer stalled(folder);
    ASSERT_TRUE(stalled.connected);
    ASSERT_TRUE(stalled.send(QByteArrayLiteral("open\n") + sizeBytes(1000) + sizeBytes(10) + "abc"));
    RawPeer silent(folder);
    ASSERT_TRUE(silent.connected);
    ASSERT_TRUE(handOver({QStringLiteral("/meanwhile.wav")}));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(stalled.closedWithin(0)) << "judged before it was whole";
    EXPECT_TRUE(stalled.closedWithin(SingleInstance::kPeerMs + 3000));
    EXPECT_TRUE(silent.closedWithin(1000));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(activations, 0);
}

// Past the starts it hears at once, a later one is refused, and told so
// rather than left to think it was heard.
TEST_F(HandOverFirst, FullHouseRefusesAndSaysSo)
{
    std::vector<std::unique_ptr<RawPeer>> talking;
    for (int tries = 0; talking.size() < 32 && tries < 1000; ++tries) {
        auto peer = std::make_unique<RawPeer>(folder);
        if (peer->connected)
            talking.push_back(std::move(peer));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_EQ(talking.size(), 32u);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SingleInstance second(QStringLiteral("quavix-test"), folder);
    auto asked = std::async(std::launch::async, [&] { return second.handOver({QStringLiteral("/a.wav")}); });
    while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(asked.get());
    EXPECT_TRUE(second.errorString().contains(QStringLiteral("refused"))) << second.errorString().toStdString();
    EXPECT_TRUE(opened.empty());
}

// A flood of connections that say nothing does not keep a real start out
// once they are cut off, and never holds the first's events.
TEST_F(HandOverFirst, FloodOfSilentPeersIsCutOff)
{
    std::vector<std::unique_ptr<RawPeer>> flood;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(std::make_unique<RawPeer>(folder));
        QCoreApplication::processEvents();
    }
    for (auto& peer : flood) {
        if (peer->connected) {
            EXPECT_TRUE(peer->closedWithin(SingleInstance::kPeerMs + 3000));
        }
    }
    ASSERT_TRUE(handOver({QStringLiteral("/after.wav")}));
    EXPECT_EQ(opened.size(), 1u);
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

// Which folder holds the lock and socket. The session's runtime folder when
// it is this user's alone; else a folder of our own in the temporary
// folder; none when the name there was taken first, which is then left as
// it was found.
enum class Planted { Nothing, Own, OfNobody, OpenToAll, Link, File };

struct FolderCase {
    const char* name;
    Planted runtime;     // Nothing: XDG_RUNTIME_DIR unset
    Planted temp;        // at <temporary folder>/quavix-<uid>
    const char* chosen;  // "runtime", "temp", or "" for none
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class InstanceFolderChoice : public ::testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override
    {
        for (Planted kind : {GetParam().runtime, GetParam().temp}) {
            if (kind == Planted::OfNobody && geteuid() != 0)
                GTEST_SKIP() << "only root can make a folder another user owns";
        }
        QDir().mkpath(temp);
        ::chmod(encoded(temp).constData(), 01777);
        qputenv("TMPDIR", encoded(temp));
        qunsetenv("XDG_RUNTIME_DIR");
        if (GetParam().runtime != Planted::Nothing) {
            plant(runtime, GetParam().runtime);
            qputenv("XDG_RUNTIME_DIR", encoded(runtime));
        }
        plant(own, GetParam().temp);
    }

    void TearDown() override
    {
        savedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTemp);
        savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    void plant(const QString& path, Planted kind)
    {
        const QByteArray name = encoded(path);
        switch (kind) {
        case Planted::Nothing:
            return;
        case Planted::Own:
        case Planted::OfNobody:
        case Planted::OpenToAll:
            ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
            if (kind == Planted::OfNobody)
                handToNobody(path);
            if (kind == Planted::OpenToAll) {
                ASSERT_EQ(::chmod(name.constData(), 0777), 0);
            }
            return;
        case Planted::Link:
            ASSERT_EQ(::mkdir(encoded(elsewhere).constData(), 0700), 0);
            ASSERT_EQ(::symlink(encoded(elsewhere).constData(), name.constData()), 0);
            return;
        case Planted::File:
            testing_support::writeFile(name.toStdString(), "x");
            return;
        }
    }

    TempDir dir;
    const QString temp = QString::fromStdString(dir.file("tmp"));
    const QString runtime = QString::fromStdString(dir.file("run"));
    const QString elsewhere = QString::fromStdString(dir.file("elsewhere"));
    const QString own = QDir(temp).filePath(QStringLiteral("quavix-%1").arg(geteuid()));
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
};

TEST_P(InstanceFolderChoice, TrustsOnlyAFolderOfThisUsersAlone)
{
    struct stat before {};
    const bool plantedInTemp = ::lstat(encoded(own).constData(), &before) == 0;
    QString refused;
    const QString folder = InstanceFolder(&refused);

    const QString chosen = GetParam().chosen;
    if (chosen == QLatin1String("runtime")) {
        EXPECT_EQ(folder, runtime);
    } else if (chosen == QLatin1String("temp")) {
        EXPECT_EQ(folder, own);
        struct stat made {};
        ASSERT_EQ(::lstat(encoded(own).constData(), &made), 0);
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_uid, geteuid());
        EXPECT_EQ(made.st_mode & 07777, 0700u);
    } else {
        EXPECT_TRUE(folder.isEmpty()) << "chose " << folder.toStdString();
        EXPECT_TRUE(refused.contains(own)) << "says " << refused.toStdString();
        struct stat after {};
        ASSERT_TRUE(plantedInTemp);
        ASSERT_EQ(::lstat(encoded(own).constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "repaired what another user made";
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstanceFolderChoice,
    ::testing::Values(FolderCase{"NoRuntimeFolder", Planted::Nothing, Planted::Nothing, "temp"},
                      FolderCase{"OwnRuntimeFolder", Planted::Own, Planted::OpenToAll, "runtime"},
                      FolderCase{"RuntimeFolderOfAnotherUser", Planted::OfNobody, Planted::Nothing, "temp"},
                      FolderCase{"RuntimeFolderOpenToAll", Planted::OpenToAll, Planted::Nothing, "temp"},
                      FolderCase{"OwnTempFolder", Planted::Nothing, Planted::Own, "temp"},
                      FolderCase{"TempFolderOfAnotherUser", Planted::Nothing, Planted::OfNobody, ""},
                      FolderCase{"TempFolderOpenToAll", Planted::Nothing, Planted::OpenToAll, ""},
                      FolderCase{"TempFolderIsALink", Planted::Nothing, Planted::Link, ""},
                      FolderCase{"TempNameIsAFile", Planted::Nothing, Planted::File, ""}),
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
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    }

    // Errors go to the test's own stderr unless the test reads them.
    std::unique_ptr<QProcess> start(const QStringList& arguments = {},
                                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(channels);
        process->start(exe, arguments);
        process->waitForStarted();
        return process;
    }

    // The lock is made, then its owner's details are written into it.
    bool lockTaken(const QString& folder) const
    {
        return QFileInfo(QDir(folder).filePath(QStringLiteral("quavix-%1.lock").arg(getuid()))).size() > 0;
    }
    bool lockTaken() const { return lockTaken(runtime); }

    // The first player's socket listens: a later start now reaches it.
    bool listening() const
    {
        const QString socket = QDir(runtime).filePath(QStringLiteral("quavix-%1.socket").arg(getuid()));
        QFile table(QStringLiteral("/proc/net/unix"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        // Num RefCount Protocol Flags Type St Inode Path; flag 0x10000 accepts connections.
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 8 && fields[7] == socket.toUtf8() && (fields[3].toUInt(nullptr, 16) & 0x10000))
                return true;
        }
        return false;
    }
    // Up, and answers a polite end: its handler of SIGTERM is in place.
    static bool catchesTerm(const QProcess& process)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
        return false;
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(Processes, SecondStartEndsAndTheFirstRunsOn)
{
    auto first = start();
    ASSERT_TRUE(waitFor([&] { return listening() && catchesTerm(*first); }));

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
    // The one that runs on listens; by then the other has long decided.
    ASSERT_TRUE(waitFor([&] { return listening(); }));
    const bool aRuns = a->state() == QProcess::Running;
    const bool bRuns = b->state() == QProcess::Running;
    EXPECT_NE(aRuns, bRuns);
    QProcess* ended = aRuns ? b.get() : a.get();
    EXPECT_EQ(ended->exitCode(), 0);
    (aRuns ? a : b)->terminate();
    (aRuns ? a : b)->waitForFinished(10000);
}

// Without a runtime folder the player falls back on the temporary folder,
// where any local user may take a name first: the lock and socket names
// themselves, or the name of the player's own folder. Neither keeps the
// player from starting, and no such socket hears its activation line.
struct PlantedCase {
    const char* name;
    bool folderTaken;
};

void PrintTo(const PlantedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlantedNames : public Processes, public ::testing::WithParamInterface<PlantedCase> {
protected:
    PlantedNames()
    {
        QDir().mkpath(temp);
        ::chmod(encoded(temp).constData(), 01777);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), temp);
    }

    const QString temp = QString::fromStdString(dir.file("tmp"));
    const QString own = QDir(temp).filePath(QStringLiteral("quavix-%1").arg(getuid()));
};

TEST_P(PlantedNames, NeitherStopThePlayerNorHearIt)
{
    Squatter atNames(temp);
    std::unique_ptr<Squatter> inFolder;
    if (GetParam().folderTaken) {
        ASSERT_EQ(::mkdir(encoded(own).constData(), 0777), 0);
        ASSERT_EQ(::chmod(encoded(own).constData(), 0777), 0);
        inFolder = std::make_unique<Squatter>(own);
        handToNobody(own);
    }

    auto player = start({}, QProcess::SeparateChannels);
    QString errors;
    if (GetParam().folderTaken) {
        // Says so, and runs without the check.
        ASSERT_TRUE(waitFor([&] {
            errors += QString::fromLocal8Bit(player->readAllStandardError());
            return errors.contains(own) || player->state() == QProcess::NotRunning;
        }));
        EXPECT_FALSE(player->waitForFinished(1000));
    } else {
        // Runs with the check, in a folder of its own.
        ASSERT_TRUE(waitFor([&] { return lockTaken(own) || player->state() == QProcess::NotRunning; }));
        auto second = start();
        ASSERT_TRUE(second->waitForFinished(10000));
        EXPECT_EQ(second->exitCode(), 0) << "the second start did not reach the first";
    }
    errors += QString::fromLocal8Bit(player->readAllStandardError());
    ASSERT_EQ(player->state(), QProcess::Running)
        << "ended with status " << player->exitCode() << ": " << errors.toStdString();
    EXPECT_EQ(atNames.acceptWaiting(), 0) << "the planted socket was asked";
    if (inFolder) {
        EXPECT_EQ(inFolder->acceptWaiting(), 0) << "the socket in the planted folder was asked";
    }
    player->terminate();
    EXPECT_TRUE(player->waitForFinished(10000));
}

INSTANTIATE_TEST_SUITE_P(Plantings, PlantedNames,
                         ::testing::Values(PlantedCase{"LockAndSocketNames", false}, PlantedCase{"FolderName", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A first that holds the lock but never answers (its queue full, stopped,
// or taking the connection and reading nothing) must not hold a later
// start: that gives up within a few seconds, says so, and fails.
enum class Silence { QueueFull, NeverReads, Stopped };

struct SilentCase {
    const char* name;
    Silence silence;
};

void PrintTo(const SilentCase& c, std::ostream* os)
{
    *os << c.name;
}

class SilentFirst : public Processes, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentFirst, LaterStartGivesUpAndSaysSo)
{
    const Silence silence = GetParam().silence;
    std::unique_ptr<Squatter> squatter;
    std::unique_ptr<QProcess> first;
    if (silence == Silence::Stopped) {
        first = start();
        ASSERT_TRUE(waitFor([&] { return listening() && catchesTerm(*first); }));
        ASSERT_EQ(::kill(pid_t(first->processId()), SIGSTOP), 0);
    } else {
        squatter = std::make_unique<Squatter>(runtime, silence == Silence::QueueFull ? 0 : 8);
        if (silence == Silence::QueueFull)
            squatter->fillQueue();
    }

    QElapsedTimer waited;
    waited.start();
    auto later = start({}, QProcess::SeparateChannels);
    const bool ended = waitFor([&] {
        if (silence == Silence::NeverReads)
            squatter->acceptWaiting();
        return later->state() == QProcess::NotRunning;
    });
    const qint64 ms = waited.elapsed();
    if (first)
        ::kill(pid_t(first->processId()), SIGCONT);
    ASSERT_TRUE(ended) << "still waiting after " << ms << " ms";
    EXPECT_LT(ms, 8000) << "a hang, not a bounded wait";
    EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later->exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(later->readAllStandardError());
    EXPECT_TRUE(errors.startsWith(QStringLiteral("quavix: ")) && errors.contains(QStringLiteral("did not answer")))
        << errors.toStdString();
    if (first) {
        first->terminate();
        ASSERT_TRUE(first->waitForFinished(10000));
        EXPECT_EQ(first->exitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Firsts, SilentFirst,
                         ::testing::Values(SilentCase{"QueueFull", Silence::QueueFull},
                                           SilentCase{"NeverReads", Silence::NeverReads},
                                           SilentCase{"Stopped", Silence::Stopped}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
