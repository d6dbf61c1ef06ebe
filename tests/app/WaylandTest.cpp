// The player under a Wayland compositor of the test's own. With XWayland
// there it runs as an X client, where its place and always-on-top are
// asked for as on X. On Wayland itself the saved place survives a start
// and a quit, one line says why it no longer acts, and a later start
// hands its activation token over. With no platform at all, one line
// names the package.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include "HeadlessWeston.h"
#include "PlayerRun.h"
#include "QtPrinters.h"
#include "TestFiles.h"

namespace {

const QString kWaylandLine =
    QStringLiteral("quavix: on Wayland the compositor decides where the window goes and whether it stays on top\n");
const QByteArray kSaved = QByteArrayLiteral("[form]\nleft=100\ntop=80\nsaizenmen=1\n");

// A copy of the program in a folder of the test's own, so its settings
// file lies beside it, holding a place and always on top.
QString programWithSettings(const QString& folder)
{
    const QString program = folder + QStringLiteral("/program");
    QDir().mkpath(program);
    const QString exe = program + QStringLiteral("/quavix");
    if (!QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe))
        return {};
    QFile settings(program + QStringLiteral("/quavix.ini"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(kSaved) != kSaved.size())
        return {};
    return exe;
}

QString settingsOf(const QString& exe)
{
    QFile file(QFileInfo(exe).absolutePath() + QStringLiteral("/quavix.ini"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Reads the player's standard error until it holds the text.
bool waitForError(PlayerRun& player, QString& errors, const QString& text, int ms = 15000)
{
    QElapsedTimer waited;
    waited.start();
    while (!errors.contains(text) && waited.elapsed() < ms && player.process().state() == QProcess::Running) {
        player.process().waitForReadyRead(100);
        errors += player.errorOutput();
    }
    errors += player.errorOutput();
    return errors.contains(text);
}

QString run(const QString& program, const QStringList& arguments, const QString& display)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

struct NativeCase {
    const char* name;
    bool xwayland;              // XWayland runs beside the compositor
    const char* platformSetting;  // the user's QT_QPA_PLATFORM; empty: unset
};

void PrintTo(const NativeCase& c, std::ostream* os)
{
    *os << c.name;
}

class NativeWayland : public ::testing::TestWithParam<NativeCase> {};

TEST_P(NativeWayland, KeepsTheSavedPlaceSaysSoOnceAndHearsALaterStart)
{
    const NativeCase& c = GetParam();
    testing_support::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    HeadlessWeston weston(folder, c.xwayland);
    if (weston.socket().isEmpty())
        GTEST_SKIP() << weston.whyNotStarted().toStdString();
    const QString exe = programWithSettings(folder);
    ASSERT_FALSE(exe.isEmpty());
    QStringList environment{QStringLiteral("WAYLAND_DISPLAY=") + weston.socket()};
    environment << (*c.platformSetting ? QStringLiteral("QT_QPA_PLATFORM=") + QLatin1String(c.platformSetting)
                                       : QStringLiteral("QT_QPA_PLATFORM"));
    if (c.xwayland)
        environment << QStringLiteral("DISPLAY=") + weston.xDisplay();
    const QString playerFolder = folder + QStringLiteral("/player");
    PlayerRun player({exe, {QStringLiteral("--log")}, playerFolder, {}, false, {}, environment});
    ASSERT_TRUE(player.started());
    QString errors;
    ASSERT_TRUE(waitForError(player, errors, QStringLiteral("window system: wayland"))) << errors.toStdString();
    // Said after the window is shown.
    ASSERT_TRUE(waitForError(player, errors, QStringLiteral("no session bus"))) << errors.toStdString();

    // A later start from a launcher: it ends at once and its token reaches
    // the running player, which asks to come forward with it.
    PlayerRun later({exe, {QStringLiteral("--log")}, playerFolder, {}, false, {},
                     environment + QStringList{QStringLiteral("XDG_ACTIVATION_TOKEN=quavix-test-token")}});
    ASSERT_TRUE(later.started());
    ASSERT_TRUE(later.process().waitForFinished(10000));
    EXPECT_EQ(later.process().exitCode(), 0);
    EXPECT_FALSE(later.errorOutput().contains(kWaylandLine));
    EXPECT_TRUE(waitForError(player, errors, QStringLiteral("come forward, with an activation token")))
        << errors.toStdString();
    EXPECT_EQ(player.process().state(), QProcess::Running);

    ASSERT_TRUE(player.terminate()) << errors.toStdString();
    errors += player.errorOutput();
    EXPECT_EQ(errors.count(kWaylandLine), 1) << errors.toStdString();
    const QString settings = settingsOf(exe);
    for (const char* line : {"left=100\n", "top=80\n", "saizenmen=1\n"})
        EXPECT_TRUE(settings.contains(QLatin1String(line))) << settings.toStdString() << " lacks " << line;
}

INSTANTIATE_TEST_SUITE_P(Sessions, NativeWayland,
                         ::testing::Values(NativeCase{"NoXWayland", false, ""},
                                           NativeCase{"UserChoseWayland", true, "wayland"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With XWayland there the player is an X client, and asks for its place
// and stacking as it does on X.
TEST(XWayland, RunsAsAnXClientAskingForItsPlace)
{
    testing_support::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    HeadlessWeston weston(folder, true);
    if (weston.socket().isEmpty())
        GTEST_SKIP() << weston.whyNotStarted().toStdString();
    const QString exe = programWithSettings(folder);
    ASSERT_FALSE(exe.isEmpty());
    PlayerRun player({exe, {QStringLiteral("--log")}, folder + QStringLiteral("/player"), {}, false, {},
                      {QStringLiteral("WAYLAND_DISPLAY=") + weston.socket(), QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("XDG_SESSION_TYPE=wayland"), QStringLiteral("DISPLAY=") + weston.xDisplay()}});
    ASSERT_TRUE(player.started());
    QString errors;
    ASSERT_TRUE(waitForError(player, errors, QStringLiteral("window system: xcb"))) << errors.toStdString();
    ASSERT_TRUE(waitForError(player, errors, QStringLiteral("no session bus"))) << errors.toStdString();

    QString hints;
    QElapsedTimer waited;
    waited.start();
    while (!hints.contains(QStringLiteral("location")) && waited.elapsed() < 10000) {
        const QString ids = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(player.process().processId())},
                                weston.xDisplay());
        const QString id = ids.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!id.isEmpty())
            hints = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_NORMAL_HINTS")},
                        weston.xDisplay());
        if (!hints.contains(QStringLiteral("location")))
            QThread::msleep(100);
    }
    EXPECT_TRUE(hints.contains(QStringLiteral("user specified location: 100, 80"))) << hints.toStdString();

    ASSERT_TRUE(player.terminate()) << errors.toStdString();
    errors += player.errorOutput();
    EXPECT_FALSE(errors.contains(QStringLiteral("on Wayland"))) << errors.toStdString();
    const QString settings = settingsOf(exe);
    for (const char* line : {"left=100\n", "top=80\n", "saizenmen=1\n"})
        EXPECT_TRUE(settings.contains(QLatin1String(line))) << settings.toStdString() << " lacks " << line;
}

// Qt's own line names only the plugin it could not find; a copy of the
// program whose Qt looks for plugins in an empty folder stands for a
// system without the package.
TEST(NoPlatform, NamesThePackageInOneLine)
{
    testing_support::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QString exe = folder + QStringLiteral("/quavix");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
    QDir().mkpath(folder + QStringLiteral("/plugins"));
    QFile conf(folder + QStringLiteral("/qt.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("[Paths]\nPlugins = %1/plugins\n").arg(folder).toUtf8());
    conf.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "QT_PLUGIN_PATH"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-quavix-test"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    QProcess player;
    player.setProcessEnvironment(env);
    player.start(exe, {});
    ASSERT_TRUE(player.waitForFinished(20000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(player.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(player.readAllStandardError());
    EXPECT_EQ(errors,
              QStringLiteral("quavix: cannot show the window: the Wayland platform plugin is not installed (install "
                             "qt6-wayland, or run it under X11 or XWayland)\n"));
}

}  // namespace
