/*
 * Runs a headless weston as a child process with a runtime folder of its own. The constructor
 * blocks until the server can be used, then sets FSocket and, if XWayland was asked for,
 * FXDisplay; when it gives up it leaves the reason in FWhyNot instead. The destructor ends the
 * process.
 */
#include "HeadlessWeston.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>

HeadlessWeston::HeadlessWeston(const QString& folder, bool xwayland)
{
    // weston refuses a runtime folder others may enter.
    const QString runtime = folder + QStringLiteral("/weston-run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString log = folder + QStringLiteral("/weston.log");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these, neither weston nor what it starts can pick up the display of the desktop the
    // test runs on.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    FServer.setProcessEnvironment(env);
    // Runs in the child before weston is executed. The kernel then sends SIGTERM when the thread
    // that started it ends, so a crashed test leaves no server behind; that thread must therefore
    // outlive this object.
    FServer.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QStringList arguments{QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=quavix-test"),
                          QStringLiteral("--no-config"), QStringLiteral("--idle-time=0"),
                          QStringLiteral("--log=") + log};
    if (xwayland)
        arguments << QStringLiteral("--xwayland");
    FServer.setProcessChannelMode(QProcess::MergedChannels);
    FServer.start(QStringLiteral("weston"), arguments);
    if (!FServer.waitForStarted(5000)) {
        FWhyNot = QStringLiteral("weston did not start (package weston): ") + FServer.errorString();
        return;
    }
    // Ready once its socket is there and, with XWayland, its log names the
    // display XWayland listens on (started at the first X client).
    const QString socket = runtime + QStringLiteral("/quavix-test");
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    QElapsedTimer waited;
    waited.start();
    while (FServer.state() == QProcess::Running && waited.elapsed() < 15000) {
        const bool haveSocket = QFileInfo(socket).exists();
        if (haveSocket && xwayland) {
            // Opened afresh on each pass to read the whole log so far; a line ending in "display
            // :1" gives :1.
            QFile file(log);
            if (file.open(QIODevice::ReadOnly)) {
                const QRegularExpressionMatch found = listening.match(QString::fromUtf8(file.readAll()));
                if (found.hasMatch())
                    FXDisplay = found.captured(1);
            }
        }
        if (haveSocket && (!xwayland || !FXDisplay.isEmpty())) {
            FSocket = socket;
            return;
        }
        QThread::msleep(50);
    }
    QFile file(log);
    (void)file.open(QIODevice::ReadOnly);
    // Only the last 2000 bytes of the log are quoted, after whatever weston printed on either
    // output channel.
    FWhyNot = QStringLiteral("weston gave no socket%1: %2")
                  .arg(xwayland ? QStringLiteral(" or no XWayland display") : QString(),
                       QString::fromLocal8Bit(FServer.readAll() + file.readAll().right(2000)));
}

HeadlessWeston::~HeadlessWeston()
{
    // Asked, not killed: it ends XWayland and removes its lock files.
    FServer.terminate();
    // After five seconds without an exit it is killed; the second wait collects the process. If
    // weston never started, these calls return at once.
    if (!FServer.waitForFinished(5000))
        FServer.kill();
    FServer.waitForFinished(5000);
}
