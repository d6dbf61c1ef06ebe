// A player that cannot show its window says so in one line and ends with
// status 1: no abort, no core dump, no screenful of toolkit messages.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestFiles.h"

namespace {

// A display number no X server on this machine listens on.
QString unusedDisplay()
{
    for (int n = 173; n < 1000; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
    return QStringLiteral(":999");
}

struct NoWindowCase {
    const char* name;
    const char* variable;  // set to value; DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset first
    const char* value;     // "unused" stands for a display nobody serves
    const char* says;      // part of the line
};

void PrintTo(const NoWindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartFailure : public ::testing::TestWithParam<NoWindowCase> {};

TEST_P(StartFailure, SaysWhyInOneLineAndEndsWithStatusOne)
{
    const NoWindowCase& c = GetParam();
    testing_support::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir.path().string()));
    QString value = QLatin1String(c.value);
    if (value == QLatin1String("unused"))
        value = unusedDisplay();
    if (*c.variable)
        env.insert(QLatin1String(c.variable), value);

    QProcess player;
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(QUAVIX_EXECUTABLE), {});
    ASSERT_TRUE(player.waitForFinished(20000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(player.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(player.readAllStandardError());
    EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << errors.toStdString();
    EXPECT_TRUE(errors.startsWith(QStringLiteral("quavix: "))) << errors.toStdString();
    QString says = QLatin1String(c.says);
    says.replace(QStringLiteral("%1"), value);
    EXPECT_TRUE(errors.contains(says)) << errors.toStdString() << " does not say " << says.toStdString();
    EXPECT_TRUE(player.readAllStandardOutput().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Environments, StartFailure,
    ::testing::Values(NoWindowCase{"NoDisplayAtAll", "", "", "DISPLAY is not set"},
                      NoWindowCase{"DisplayNobodyServes", "DISPLAY", "unused", "could not connect to display %1"},
                      NoWindowCase{"UnknownPlatform", "QT_QPA_PLATFORM", "nosuchplatform", "\"nosuchplatform\""},
                      NoWindowCase{"WaylandNobodyServes", "WAYLAND_DISPLAY", "wayland-quavix-nobody",
                                   "no Wayland compositor answers on WAYLAND_DISPLAY=%1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
