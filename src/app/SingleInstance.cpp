#include "app/SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/UniqueFd.h"

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
// A start writes its lock's details straight after making the file; a
// lock still without them after this long belongs to a start that died
// in between.
constexpr qint64 kHalfWrittenLockMs = 2000;
// How long a later start waits for the first to take its request; a first
// that is stopped or wedged must not hold it for ever.
constexpr int kAnswerMs = 2000;
// Longest socket path the system takes (sun_path, less its terminator).
constexpr qsizetype kSocketPathMax = sizeof(sockaddr_un::sun_path) - 1;

// The socket beside the lock, in the user's own runtime folder, so no other
// user can take its name first; in the temporary folder only when that path
// would be too long for a socket.
QString serverName(const QString& folder, const QString& key)
{
    const QString path = QDir(folder).filePath(key + QStringLiteral(".socket"));
    if (QFile::encodeName(path).size() <= kSocketPathMax)
        return path;
    return QDir(QDir::tempPath()).filePath(key);
}

// False when the name does not fit a socket address.
bool socketAddress(const QString& name, sockaddr_un& address)
{
    const QByteArray path = QFile::encodeName(name);
    if (path.isEmpty() || path.size() > kSocketPathMax)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

}  // namespace

// A later start's connection, read until its one line is in.
struct SingleInstance::Peer {
    explicit Peer(int socket) : fd(socket) {}
    UniqueFd fd;
    std::unique_ptr<QSocketNotifier> readable;
    QByteArray received;
};

QString InstanceFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

SingleInstance::SingleInstance(const QString& key, const QString& folder)
    : FServerName(serverName(folder, QStringLiteral("%1-%2").arg(key).arg(getuid()))),
      FLock(QDir(folder).filePath(QStringLiteral("%1-%2.lock").arg(key).arg(getuid())))
{
    // A lock left by a process that died is taken over at once.
    FLock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    FPeers.clear();
    FListening.reset();
    if (FListener) {
        FListener.reset();
        ::unlink(QFile::encodeName(FServerName).constData());
    }
}

bool SingleInstance::claim()
{
    if (!FLock.tryLock(0) && !takeOverHalfWrittenLock())
        return false;
    // Without a socket this is still the one player; later starts then
    // find no one to ask and end.
    sockaddr_un address;
    if (!socketAddress(FServerName, address))
        return true;
    auto listener = std::make_unique<UniqueFd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener->valid())
        return true;
    ::unlink(address.sun_path);  // a socket left by a crash: the lock is ours
    if (::bind(listener->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return true;
    ::chmod(address.sun_path, S_IRUSR | S_IWUSR);  // only this user may ask
    if (::listen(listener->get(), 8) != 0) {
        ::unlink(address.sun_path);
        return true;
    }
    FListening = std::make_unique<QSocketNotifier>(listener->get(), QSocketNotifier::Read);
    connect(FListening.get(), &QSocketNotifier::activated, this, [this] { acceptPeers(); });
    FListener = std::move(listener);
    return true;
}

void SingleInstance::acceptPeers()
{
    for (;;) {
        const int fd = ::accept4(FListener->get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;  // none left, or a peer that gave up
        auto peer = std::make_unique<Peer>(fd);
        peer->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer->readable.get(), &QSocketNotifier::activated, this, [this, fd] { readPeer(fd); });
        FPeers.push_back(std::move(peer));
    }
}

// Only the one request is understood; anything else, or more than a line's
// worth, is dropped with the connection.
void SingleInstance::readPeer(int fd)
{
    const auto found = std::find_if(FPeers.begin(), FPeers.end(), [fd](const auto& p) { return p->fd.get() == fd; });
    if (found == FPeers.end())
        return;
    Peer& peer = **found;
    char buffer[64];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got > 0)
        peer.received.append(buffer, got);
    const bool lineIn = peer.received.contains('\n');
    if (!lineIn && got > 0 && peer.received.size() < kActivate.size())
        return;  // more to come
    const bool activate = peer.received == kActivate;
    // The notifier is the sender of this call: it goes once the call is over.
    peer.readable->setEnabled(false);
    peer.readable.release()->deleteLater();
    FPeers.erase(found);  // closing tells the later start it was heard
    if (activate && OnActivate)
        OnActivate();
}

// A lock file without its owner's details cannot be judged by QLockFile,
// which would keep it for ever, and every later start would end unseen.
bool SingleInstance::takeOverHalfWrittenLock()
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (FLock.error() != QLockFile::LockFailedError || FLock.getLockInfo(&pid, &host, &application))
        return false;
    const QFileInfo file(FLock.fileName());
    if (file.lastModified().msecsTo(QDateTime::currentDateTime()) < kHalfWrittenLockMs)
        return false;  // most likely a start going on right now
    FLock.removeStaleLockFile();
    return FLock.tryLock(0);
}

// Connection and answer share one deadline. The socket is not there yet
// (starting) or any more (closing), or its queue is full (busy): tried
// again until the time is up. Never blocking, so no state of the first
// can hold this start.
bool SingleInstance::activateRunning()
{
    FError = QStringLiteral("the running player did not answer within %1 s").arg(kAnswerMs / 1000);
    sockaddr_un address;
    if (!socketAddress(FServerName, address))
        return false;
    QElapsedTimer waited;
    waited.start();
    const auto left = [&waited] { return int(std::max<qint64>(0, kAnswerMs - waited.elapsed())); };
    std::unique_ptr<UniqueFd> socket;
    for (;;) {
        auto attempt = std::make_unique<UniqueFd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!attempt->valid()) {
            FError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (::connect(attempt->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            socket = std::move(attempt);
            break;
        }
        if (errno != EAGAIN && errno != ECONNREFUSED && errno != ENOENT && errno != EINTR) {
            FError = QStringLiteral("%1: %2").arg(FServerName, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (left() == 0)
            return false;
        QThread::msleep(std::min(50, left()));
    }
    // Only a player of this user hears the request.
    ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket->get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        FError = QStringLiteral("%1: %2").arg(FServerName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (peer.uid != ::geteuid()) {
        FError = QStringLiteral("%1 belongs to user %2").arg(FServerName).arg(peer.uid);
        return false;
    }
    if (::send(socket->get(), kActivate.constData(), size_t(kActivate.size()), MSG_NOSIGNAL) != kActivate.size())
        return false;
    // The first closes once it has read the line.
    for (;;) {
        pollfd closed{socket->get(), POLLIN, 0};
        const int ready = ::poll(&closed, 1, left());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char byte;
        const ssize_t got = ::recv(socket->get(), &byte, 1, 0);
        if (got == 0) {
            FError.clear();
            return true;
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
}
