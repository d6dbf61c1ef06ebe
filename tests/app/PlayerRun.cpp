/*
 * Builds a controlled environment for one player process, launches it and ends it. The constructor
 * does everything up to the launch: it makes the folders, rewrites the environment, switches user
 * if asked, then starts the program and records whether that worked. Callers check started()
 * first, then drive the process, and either end it with terminate() or leave that to the
 * destructor.
 */
#include "PlayerRun.h"

#include <QDir>
#include <QDirIterator>
#include <QProcessEnvironment>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hands the folder tree to user nobody, and lets nobody pass through the
// folders above it, which the test made for itself alone.
void giveToNobody(const QString& folder)
{
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return;
    // The iterator does not yield the top folder itself, hence the separate chown after the loop.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        (void)lchown(QFile::encodeName(it.next()).constData(), nobody->pw_uid, nobody->pw_gid);
    (void)chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid);
}

}  // namespace

bool RunningAsRoot()
{
    return geteuid() == 0;
}

PlayerRun::PlayerRun(const Options& options) : FFolder(options.folder)
{
    for (const char* sub : {"run", "config", "cache", "home"})
        QDir().mkpath(FFolder + QLatin1Char('/') + QLatin1String(sub));
    // The player passes over a runtime folder that is open to other users.
    QFile::setPermissions(FFolder + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QLatin1String(name));
    if (options.display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), options.display);
    }
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FFolder + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), FFolder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), FFolder + QStringLiteral("/cache"));
    env.insert(QStringLiteral("HOME"), FFolder + QStringLiteral("/home"));
    if (!options.busAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), options.busAddress);
    // Applied last, so a test can override anything set above. The split is at the first '=':
    // "A=b=c" sets A to "b=c", "A=" sets it empty, and "A" removes it.
    for (const QString& setting : options.environment) {
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        if (equals < 0)
            env.remove(setting);
        else
            env.insert(setting.left(equals), setting.mid(equals + 1));
    }
    FProcess.setProcessEnvironment(env);
    if (!options.workingFolder.isEmpty())
        FProcess.setWorkingDirectory(options.workingFolder);

    QString program = options.program;
    QStringList arguments = options.arguments;
    if (options.asNobody && RunningAsRoot()) {
        // Has to follow the mkpath calls, or the new folders would stay root's.
        giveToNobody(FFolder);
        // setpriv replaces itself with the player, so the process id and signals still reach the
        // player; "--" keeps the player's arguments from being read as setpriv's.
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                    + arguments;
        program = QStringLiteral("setpriv");
    }
    FProcess.start(program, arguments);
    FStarted = FProcess.waitForStarted(10000);
}

PlayerRun::~PlayerRun()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
}

bool PlayerRun::terminate(int ms)
{
    FProcess.terminate();
    // On a timeout this gives false and the player runs on until the destructor kills it.
    return FProcess.waitForFinished(ms) && FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0;
}

QString PlayerRun::errorOutput()
{
    // Reading empties the buffer, so a second call returns only what came since.
    return QString::fromLocal8Bit(FProcess.readAllStandardError());
}
