#include "app/SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
// A start writes its lock's details straight after making the file; a
// lock still without them after this long belongs to a start that died
// in between.
constexpr qint64 kHalfWrittenLockMs = 2000;
// Longest socket path the system takes (sun_path, less its terminator).
constexpr qsizetype kSocketPathMax = 107;

// The socket beside the lock, in the user's own runtime folder, so no other
// user can take its name first; the bare name (in the temporary folder)
// only when that path would be too long for a socket.
QString serverName(const QString& folder, const QString& key)
{
    const QString path = QDir(folder).filePath(key + QStringLiteral(".socket"));
    return QFile::encodeName(path).size() <= kSocketPathMax ? path : key;
}

}  // namespace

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

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    if (!FLock.tryLock(0) && !takeOverHalfWrittenLock())
        return false;
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);  // only this user may ask
    QLocalServer::removeServer(FServerName);  // a socket left by a crash
    FServer->listen(FServerName);
    connect(FServer.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = FServer->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                // Only the one request is understood; anything else is dropped.
                if (peer->canReadLine() && peer->readLine(64) == kActivate && OnActivate)
                    OnActivate();
                peer->disconnectFromServer();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    return true;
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

bool SingleInstance::activateRunning()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000) {
        QLocalSocket socket;
        socket.connectToServer(FServerName);
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(1000);
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}
