/*
 * Runs a private Xvfb server for a test and drives the windows on it through the xdotool program.
 * The constructor starts the server and waits for its display number, leaving either a display
 * name or a reason for the failure. Every later query or input starts a fresh xdotool process
 * pointed at that name, so it needs a constructor that succeeded. The destructor ends the server.
 */
#include "VirtualDisplay.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <sys/prctl.h>

#include <csignal>

VirtualDisplay::VirtualDisplay()
{
    // The server picks a display nobody uses and writes its number to
    // standard output. It ends with the test even when the test is killed.
    FServer.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    FServer.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                   QStringLiteral("-noreset")});
    if (!FServer.waitForStarted(5000)) {
        FWhyNot = QStringLiteral("Xvfb did not start: ") + FServer.errorString();
        return;
    }
    QElapsedTimer waited;
    waited.start();
    // Waits for a whole line, so a number is not read half written. The loop also ends when the
    // server exits or ten seconds pass.
    while (!FServer.canReadLine() && FServer.state() == QProcess::Running && waited.elapsed() < 10000)
        FServer.waitForReadyRead(100);
    const QString number = QString::fromUtf8(FServer.readLine()).trimmed();
    if (number.isEmpty()) {
        FWhyNot = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(FServer.readAllStandardError());
        return;
    }
    // A line "99\n" becomes ":99".
    FName = QLatin1Char(':') + number;
}

VirtualDisplay::~VirtualDisplay()
{
    // Asked, not killed: it removes its lock file and socket as it ends.
    FServer.terminate();
    // The last wait collects a killed server and returns at once if it has already ended.
    if (!FServer.waitForFinished(5000))
        FServer.kill();
    FServer.waitForFinished(5000);
}

bool VirtualDisplay::xdotool(const QStringList& arguments, QByteArray* output) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child alone; the test's own DISPLAY stays as it was.
    env.insert(QStringLiteral("DISPLAY"), FName);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(1000);
        return false;
    }
    // Filled before the exit status is checked, so a failed run still hands over its output; a
    // timeout leaves it untouched.
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

std::vector<VirtualDisplay::Window> VirtualDisplay::windows(qint64 pid) const
{
    std::vector<Window> found;
    QByteArray ids;
    // No match exits with 1: none shown.
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)},
            &ids);
    // "12\n34\n" splits into "12", "34" and an empty piece, which is skipped.
    for (const QByteArray& id : ids.split('\n')) {
        if (id.isEmpty())
            continue;
        QByteArray name;
        // A window can close between the search and this call, so a failure drops that window
        // alone.
        if (!xdotool({QStringLiteral("getwindowname"), QString::fromLatin1(id)}, &name))
            continue;
        if (name.endsWith('\n'))
            name.chop(1);
        found.push_back({QString::fromLatin1(id), QString::fromUtf8(name)});
    }
    return found;
}

bool VirtualDisplay::press(const QString& window, const QStringList& keys) const
{
    // One xdotool run chains both commands: the keys are sent after the focus has arrived.
    return xdotool(QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key")}
                   + keys);
}

bool VirtualDisplay::type(const QString& window, const QString& text) const
{
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("type"),
                    QStringLiteral("--delay"), QStringLiteral("2"), text});
}

bool VirtualDisplay::movePointer(int x, int y) const
{
    return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
}
