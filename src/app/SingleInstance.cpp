#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

}  // namespace

QString InstanceFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

SingleInstance::SingleInstance(const QString& key, const QString& folder)
    : FServerName(QStringLiteral("%1-%2").arg(key).arg(getuid())),
      FLock(QDir(folder).filePath(FServerName + QStringLiteral(".lock")))
{
    // A lock left by a process that died is taken over at once.
    FLock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    if (!FLock.tryLock(0))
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
