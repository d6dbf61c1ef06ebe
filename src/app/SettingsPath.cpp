/*
 * Picks the settings path by testing folder access on each call; only the fallback creates a
 * folder.
 */
#include "app/SettingsPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

QString SettingsPath(const QString& exeFolder, const QString& exeName)
{
    // Drops only the last suffix: "player.v2.bin" gives "player.v2".
    QString base = QFileInfo(exeName).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("quavix");
    const QString name = base + QStringLiteral(".ini");
    // A missing folder fails this test too.
    if (access(QFile::encodeName(exeFolder).constData(), W_OK) == 0)
        return QDir(exeFolder).filePath(name);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config + QStringLiteral("/quavix"));
    return config + QStringLiteral("/quavix/") + name;
}
