#include "app/SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/FileNameCodec.h"
#include "base/UniqueFd.h"

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
// "activate TOKEN\n": the later start's activation token from its launcher,
// which a Wayland compositor asks for before it lets a window come forward.
const QByteArray kActivateWith = QByteArrayLiteral("activate ");
constexpr qsizetype kTokenMax = 256;
constexpr qsizetype kRequestMax = 9 + kTokenMax + 1;
// Then the body's size, and in the body each name's size and its bytes;
// every size four bytes, most significant first.
const QByteArray kOpen = QByteArrayLiteral("open\n");
constexpr qsizetype kSizeBytes = 4;
// The first's answer to a request it took, before it closes.
const QByteArray kHeard = QByteArrayLiteral("ok\n");
// More later starts than this talking at once are not heard.
constexpr size_t kMaxPeers = 32;
// What one wake-up of the window's thread reads at most.
constexpr qsizetype kReadPerWake = 64 * 1024;
// A start writes its lock's details straight after making the file; a
// lock still without them after this long belongs to a start that died
// in between.
constexpr qint64 kHalfWrittenLockMs = 2000;
// How long a later start waits for the first to take its request; a first
// that is stopped or wedged must not hold it for ever.
constexpr int kAnswerMs = 2000;
// Longest socket path the system takes (sun_path, less its terminator).
constexpr qsizetype kSocketPathMax = sizeof(sockaddr_un::sun_path) - 1;

// Empty when the folder is a real folder of this user's that no one else
// may enter; else what is wrong with it. A link is followed only where
// asked: the session's runtime folder is set by the session, but a name in
// the temporary folder may be a link another user planted.
QString privateFolderFault(const QString& folder, bool followLink)
{
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const UniqueFd fd(::open(QFile::encodeName(folder).constData(), flags));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return QStringLiteral("%1 is not a folder").arg(folder);
        return QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to user %2").arg(folder).arg(status.st_uid);
    if ((status.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to other users (mode %2)")
            .arg(folder)
            .arg(status.st_mode & 0777, 4, 8, QLatin1Char('0'));
    return {};
}

// A folder of this user's own in the temporary folder, made on first use.
// Its name is known to everyone, so another user may have made it first:
// then it is refused, never used or repaired.
QString privateTempFolder(QString* refused)
{
    QString temp = QDir::tempPath();
    if (temp.isEmpty())
        temp = QStringLiteral("/tmp");  // TMPDIR names no folder
    const QString folder = QDir(temp).filePath(QStringLiteral("quavix-%1").arg(::geteuid()));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        if (refused)
            *refused = QStringLiteral("cannot make %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const QString fault = privateFolderFault(folder, false);
    if (!fault.isEmpty()) {
        if (refused)
            *refused = fault;
        return {};
    }
    return folder;
}

// The socket beside the lock; in our own temporary folder when that path
// would be too long for a socket; none when that will not do either.
QString serverName(const QString& folder, const QString& key)
{
    const QString name = key + QStringLiteral(".socket");
    const QString path = QDir(folder).filePath(name);
    if (QFile::encodeName(path).size() <= kSocketPathMax)
        return path;
    const QString temp = privateTempFolder(nullptr);
    return temp.isEmpty() ? QString() : QDir(temp).filePath(name);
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

void appendSize(QByteArray& out, quint32 size)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((size >> shift) & 0xff));
}

quint32 sizeAt(const QByteArray& bytes, qsizetype at)
{
    quint32 size = 0;
    for (qsizetype i = 0; i < kSizeBytes; ++i)
        size = (size << 8) | quint8(bytes.at(at + i));
    return size;
}

// The names of a whole body; nothing when any part breaks the bounds.
std::optional<QStringList> namesOf(const QByteArray& body)
{
    QStringList names;
    qsizetype at = 0;
    while (at < body.size()) {
        if (body.size() - at < kSizeBytes || names.size() == SingleInstance::kMaxNames)
            return std::nullopt;
        const quint32 size = sizeAt(body, at);
        at += kSizeBytes;
        if (size == 0 || size > quint32(SingleInstance::kMaxNameBytes) || size > quint32(body.size() - at))
            return std::nullopt;
        names << DecodeFileName(QByteArrayView(body).sliced(at, qsizetype(size)));
        at += qsizetype(size);
    }
    if (names.isEmpty())
        return std::nullopt;
    return names;
}

}  // namespace

bool IsActivationToken(const QByteArray& token)
{
    return !token.isEmpty() && token.size() <= kTokenMax
           && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

namespace {

// The request's token, empty for a plain request; false for anything else.
bool readRequest(const QByteArray& line, QByteArray* token)
{
    if (line == kActivate)
        return true;
    if (!line.startsWith(kActivateWith) || !line.endsWith('\n'))
        return false;
    *token = line.mid(kActivateWith.size(), line.size() - kActivateWith.size() - 1);
    return IsActivationToken(*token);
}

// Could still become an activation line.
bool activationSoFar(const QByteArray& in)
{
    return in.size() < kRequestMax && (kActivate.startsWith(in) || kActivateWith.startsWith(in) || in.startsWith(kActivateWith));
}

}  // namespace

// A later start's connection, read until its request is in, for a short
// while at most.
struct SingleInstance::Peer {
    explicit Peer(int socket) : fd(socket) {}
    UniqueFd fd;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> deadline;
    QByteArray received;
};

namespace {

QByteArray openRequest(const QStringList& names, int* left)
{
    QByteArray body;
    int taken = 0;
    for (const QString& name : names) {
        const QByteArray bytes = EncodeFileName(name);
        if (bytes.isEmpty() || bytes.size() > SingleInstance::kMaxNameBytes || taken == SingleInstance::kMaxNames
            || kOpen.size() + kSizeBytes + body.size() + kSizeBytes + bytes.size() > SingleInstance::kMaxMessageBytes)
            continue;
        appendSize(body, quint32(bytes.size()));
        body += bytes;
        ++taken;
    }
    if (left)
        *left = int(names.size()) - taken;
    if (taken == 0)
        return {};
    QByteArray request = kOpen;
    appendSize(request, quint32(body.size()));
    return request + body;
}

}  // namespace

// The session's runtime folder, else a folder of our own in the temporary
// folder. Whoever controls the names in a folder could keep the player
// from ever starting (a lock of theirs) or take its activation line (a
// socket of theirs), so a folder another user owns or may enter is refused.
QString InstanceFolder(QString* refused)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateFolderFault(runtime, true).isEmpty())
        return runtime;
    return privateTempFolder(refused);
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
        if (FPeers.size() >= kMaxPeers) {
            ::close(fd);  // a flood: those already talking are heard first
            continue;
        }
        auto peer = std::make_unique<Peer>(fd);
        peer->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer->readable.get(), &QSocketNotifier::activated, this, [this, fd] { readPeer(fd); });
        peer->deadline = std::make_unique<QTimer>();
        peer->deadline->setSingleShot(true);
        connect(peer->deadline.get(), &QTimer::timeout, this, [this, fd] { dropPeer(fd); });
        peer->deadline->start(kPeerMs);
        FPeers.push_back(std::move(peer));
    }
}

// Two requests are understood: the activation line, and the names of a
// hand-over within their bounds. Anything else, more than was announced,
// or a request cut short is dropped with the connection. The bytes are
// read as they come, so a slow or silent peer never holds the window.
void SingleInstance::readPeer(int fd)
{
    const auto found = std::find_if(FPeers.begin(), FPeers.end(), [fd](const auto& p) { return p->fd.get() == fd; });
    if (found == FPeers.end())
        return;
    Peer& peer = **found;
    std::optional<QStringList> names;
    bool activate = false;
    QByteArray token;
    bool judged = false;
    for (qsizetype read = 0; read < kReadPerWake && !judged;) {
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;  // more to come
        if (got <= 0) {
            judged = true;  // closed or failed before the request was whole
            break;
        }
        read += got;
        peer.received.append(buffer, got);
        const QByteArray& in = peer.received;
        if (in.startsWith(kOpen)) {
            const qsizetype header = kOpen.size() + kSizeBytes;
            if (in.size() < header)
                continue;
            const quint32 body = sizeAt(in, kOpen.size());
            if (body > quint32(kMaxMessageBytes - header) || in.size() > header + qsizetype(body)) {
                judged = true;
            } else if (in.size() == header + qsizetype(body)) {
                names = namesOf(in.sliced(header));
                judged = true;
            }
        } else if (in.contains('\n')) {
            activate = readRequest(in, &token);
            judged = true;
        } else if (kOpen.startsWith(in) || activationSoFar(in)) {
            continue;
        } else {
            judged = true;
        }
    }
    if (!judged)
        return;  // the rest at the next wake-up
    // The later start learns that it was heard, or by the close alone that
    // it was refused. The answer fits the empty send buffer: it never waits.
    if (activate || names)
        (void)::send(fd, kHeard.constData(), size_t(kHeard.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    dropPeer(fd);
    if (activate) {
        FActivationToken = token;
        if (OnActivate)
            OnActivate();
    }
    if (names && OnOpen)
        OnOpen(*names);
}

void SingleInstance::dropPeer(int fd)
{
    const auto found = std::find_if(FPeers.begin(), FPeers.end(), [fd](const auto& p) { return p->fd.get() == fd; });
    if (found == FPeers.end())
        return;
    // The notifier or the timer may be the sender of this call: each goes
    // once the call is over.
    Peer& peer = **found;
    peer.readable->setEnabled(false);
    peer.readable.release()->deleteLater();
    peer.deadline->stop();
    peer.deadline.release()->deleteLater();
    FPeers.erase(found);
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
bool SingleInstance::activateRunning(const QByteArray& token)
{
    return sendRequest(IsActivationToken(token) ? kActivateWith + token + '\n' : kActivate);
}

bool SingleInstance::handOver(const QStringList& names, int* left)
{
    const QByteArray request = openRequest(names, left);
    return sendRequest(request.isEmpty() ? kActivate : request);
}

bool SingleInstance::sendRequest(const QByteArray& request)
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
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket->get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        FError = QStringLiteral("%1: %2").arg(FServerName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (peer.uid != ::geteuid()) {
        FError = QStringLiteral("%1 belongs to user %2").arg(FServerName).arg(peer.uid);
        return false;
    }
    // A request larger than the socket's buffer goes out as the first reads it.
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t put = ::send(socket->get(), request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (put > 0) {
            sent += put;
            continue;
        }
        if (put < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            FError = QStringLiteral("the running player refused the request");
            return false;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd writable{socket->get(), POLLOUT, 0};
        if (left() == 0 || (::poll(&writable, 1, left()) < 0 && errno != EINTR))
            return false;
    }
    // The first answers and closes once it has read the request.
    QByteArray answer;
    for (;;) {
        pollfd closed{socket->get(), POLLIN, 0};
        const int ready = ::poll(&closed, 1, left());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[16];
        const ssize_t got = ::recv(socket->get(), buffer, sizeof buffer, 0);
        if (got > 0 && answer.size() < kHeard.size())
            answer.append(buffer, got);
        // Closed with the request unread, the connection is reset.
        if (got == 0 || (got < 0 && errno == ECONNRESET)) {
            if (answer != kHeard) {
                FError = QStringLiteral("the running player refused the request");
                return false;
            }
            FError.clear();
            return true;
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
}
