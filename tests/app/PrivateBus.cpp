/*
 * Runs a dbus-daemon for one test and opens a Qt connection to it under a name of its own. The
 * daemon prints its address once it listens, and the constructor waits for that line; an empty
 * address means that the bus did not come up. Callers get the connection by name, and
 * waitForName() polls over it until a service has registered.
 */
#include "PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QThread>

namespace {

const char* const kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Qt keeps connections by name for the whole process, so a reused name could return the connection
// to an earlier bus.
int connectionCount = 0;

}  // namespace

PrivateBus::PrivateBus()
{
    const std::string config = FDir.file("bus.conf");
    testing_support::writeFile(config, kConfig);
    FDaemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + QString::fromStdString(config),
                                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!FDaemon.waitForStarted(5000))
        return;
    QElapsedTimer waited;
    waited.start();
    // Output may arrive in pieces, so this waits for a whole line, not just for some data.
    while (!FDaemon.canReadLine() && waited.elapsed() < 5000)
        FDaemon.waitForReadyRead(100);
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    FConnectionName = QStringLiteral("test-bus-%1").arg(++connectionCount);
    if (!FAddress.isEmpty())
        QDBusConnection::connectToBus(FAddress, FConnectionName);
}

PrivateBus::~PrivateBus()
{
    // Empty when the daemon never started and no connection was made.
    if (!FConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(FConnectionName);
    FDaemon.terminate();
    if (!FDaemon.waitForFinished(5000))
        FDaemon.kill();
    FDaemon.waitForFinished(5000);
}

QDBusConnection PrivateBus::connection() const
{
    return QDBusConnection(FConnectionName);
}

bool PrivateBus::waitForName(const QString& name, int ms) const
{
    QElapsedTimer waited;
    waited.start();
    do {
        // isConnected() goes first because interface() returns null on a connection that is not
        // open.
        if (connection().isConnected() && connection().interface()->isServiceRegistered(name))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    } while (waited.elapsed() < ms);
    return false;
}
