// Where the settings file lands and what it is called: after the
// executable, beside it when its folder may be written, else in the user's
// configuration folder.

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

#include "MprisClient.h"
#include "PlayerRun.h"
#include "PrivateBus.h"
#include "TestFiles.h"
#include "app/SettingsPath.h"

namespace {

struct NameCase {
    const char* exe;
    const char* ini;
};

TEST(SettingsPath, IsNamedAfterTheExecutable)
{
    testing_support::TempDir beside;
    testing_support::TempDir config;
    const QString folder = QString::fromStdString(beside.path().string());
    const QString configHome = QString::fromStdString(config.path().string());
    const QString missing = folder + QStringLiteral("/not-there");
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1), 0);
    for (const NameCase c : {NameCase{"quavix", "quavix.ini"}, NameCase{"player", "player.ini"},
                             NameCase{"my.player", "my.ini"}, NameCase{"", "quavix.ini"}}) {
        const QString exe = QString::fromLatin1(c.exe);
        EXPECT_EQ(SettingsPath(folder, exe), folder + QLatin1Char('/') + QLatin1String(c.ini)) << c.exe;
        // A folder that cannot be written (here: one that is not there).
        EXPECT_EQ(SettingsPath(missing, exe), configHome + QStringLiteral("/quavix/") + QLatin1String(c.ini)) << c.exe;
    }
    EXPECT_TRUE(QDir(configHome + QStringLiteral("/quavix")).exists());
    ::unsetenv("XDG_CONFIG_HOME");
}

// A copy of the player under another name keeps its own settings.
TEST(SettingsPath, RenamedCopyWritesItsOwnFile)
{
    testing_support::TempDir dir;
    const QString exe = QString::fromStdString(dir.file("player"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    PlayerRun player({exe, {}, QString::fromStdString(dir.file("run")), bus.address(), false});
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << player.errorOutput().toStdString();
    ASSERT_TRUE(player.terminate()) << player.errorOutput().toStdString();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("player.ini"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("quavix.ini"))));
}

}  // namespace
