/*
 * Picks the path of the settings file, making its folder when the fallback is used.
 */
#include "app/SettingsPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

QString SettingsPath(const QString& exeFolder)
{
    const QString name = QStringLiteral("quavix.ini");
    // A missing folder fails this test too and so leads to the fallback.
    if (access(QFile::encodeName(exeFolder).constData(), W_OK) == 0)
        return QDir(exeFolder).filePath(name);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config + QStringLiteral("/quavix"));
    return config + QStringLiteral("/quavix/") + name;
}
