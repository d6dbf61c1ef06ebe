// Quavix: one instance per user; a later start brings the first window
// forward and ends.

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/AllocatorSettings.h"
#include "app/AppLog.h"
#include "app/CommandLine.h"
#include "app/DisplayGuard.h"
#include "app/GlobalShortcuts.h"
#include "app/MprisService.h"
#include "app/QuitWatchdog.h"
#include "app/SettingsPath.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "ui/MainForm.h"
#include "ui/UiLanguage.h"
#include "ui/WindowMove.h"

namespace {

// Window position and always-on-top need X11: under Wayland run through
// XWayland (which sets DISPLAY) unless the user chose a platform. Without
// XWayland Qt takes Wayland itself, as WAYLAND_DISPLAY is set.
void preferXcbUnderWayland()
{
    if (std::getenv("QT_QPA_PLATFORM"))
        return;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const bool wayland = std::getenv("WAYLAND_DISPLAY") || (session && std::string_view(session) == "wayland");
    if (wayland && std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// The meters repaint small parts of a small window twenty times a second.
// Through shared memory each of those flushes waits on a completion event
// from the X server; sending the few pixels over the socket costs both the
// player and the server less. A user's own choice stands.
void preferSocketPaintingOnX()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

bool haveDisplay()
{
    return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// Read as PNG with no guessing: QIcon::addFile and QImage::load ask every
// image plugin about a file, which loads them all. The window's own icon
// goes to 128, as larger ones only slow the start (the desktop entry's has
// every size).
void installWindowIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
        QImageReader reader(QStringLiteral(":/icons/%1/quavix.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    QApplication::setWindowIcon(icon);
}

}  // namespace

int main(int argc, char** argv)
{
    SetUpAllocator();
    preferXcbUnderWayland();
    preferSocketPaintingOnX();
    if (!haveDisplay()) {
        std::fprintf(stderr, "quavix: no display to show the window on (DISPLAY is not set, nor WAYLAND_DISPLAY): "
                             "start it in an X11 or Wayland session\n");
        return 1;
    }
    auto displayGuard = std::make_unique<DisplayGuard>();
    QApplication app(argc, argv);
    displayGuard.reset();
    QApplication::setApplicationName(QStringLiteral("quavix"));
    // No display name: the platform would append it to every window's
    // caption ("名前の変更 — Quavix V4.2"); each window carries its own.
    QGuiApplication::setDesktopFileName(QStringLiteral("quavix"));
    TForm1::InstallFont();
    // Qt has taken its own options out of argv.
    const TCommandLine commandLine = ParseCommandLine(argc, argv);
    if (commandLine.log)
        QLoggingCategory::setFilterRules(QLatin1String(kLogSwitchRules));
    qCInfo(lcApp, "window system: %s", qUtf8Printable(QGuiApplication::platformName()));

    // Without a folder only this user can enter, this start runs on its own
    // rather than trust names another user could take.
    QString refused;
    const QString instanceFolder = InstanceFolder(&refused);
    std::unique_ptr<SingleInstance> instance;
    if (instanceFolder.isEmpty()) {
        std::fprintf(stderr, "quavix: %s; running without the single-instance check\n", qPrintable(refused));
    } else {
        instance = std::make_unique<SingleInstance>(QStringLiteral("quavix"), instanceFolder);
        if (!instance->claim()) {
            // A plain start's command line is not passed on (the launcher's
            // token is, for a Wayland compositor lets only a window that has
            // one come forward); the desktop's files and addresses are.
            int left = 0;
            const bool heard = commandLine.fromDesktop && !commandLine.names.isEmpty()
                ? instance->handOver(HandedOverNames(commandLine.names, CurrentFolder()), &left)
                : instance->activateRunning(qgetenv("XDG_ACTIVATION_TOKEN"));
            if (left > 0)
                std::fprintf(stderr, "quavix: %d names too many or too long to hand over were left out\n", left);
            if (heard)
                return 0;
            std::fprintf(stderr, "quavix: %s\n", qPrintable(instance->errorString()));
            return 1;
        }
    }

    TFormOptions options;
    options.exeFolder = QApplication::applicationDirPath() + QLatin1Char('/');
    options.settingsFile = SettingsPath(options.exeFolder, QFileInfo(QApplication::applicationFilePath()).fileName());
    qCDebug(lcApp, "settings file: %s", qUtf8Printable(options.settingsFile));
    options.arguments = commandLine.names;
    options.fromDesktop = commandLine.fromDesktop;
    // Every text is made in the window's constructor: the language first.
    const auto translation = InstallUiLanguage(ChosenUiLanguage(options.settingsFile), options.exeFolder);
    TForm1 form(options);
    if (instance) {
        instance->OnActivate = [&form, &instance] {
            // Read by the platform as the window asks to come forward.
            const QByteArray token = instance->ActivationToken();
            qCInfo(lcApp, "a later start asks to come forward, %s", token.isEmpty() ? "without an activation token"
                                                                                    : "with an activation token");
            if (!token.isEmpty() && CompositorPlacesWindows())
                qputenv("XDG_ACTIVATION_TOKEN", token);
            form.Raise();
        };
        // After the socket's handler, as adding a folder runs the event loop.
        instance->OnOpen = [&form](const QStringList& names) {
            QMetaObject::invokeMethod(&form, [&form, names] { form.OpenHandedOver(names); }, Qt::QueuedConnection);
        };
    }
    // Where the compositor places windows, a drag on the panels moves the
    // window, as nothing else could.
    std::unique_ptr<TWindowMove> windowMove;
    if (CompositorPlacesWindows()) {
        // Said whether or not the log is on: the saved place and always on
        // top, both described, no longer act, and the user should know why.
        std::fprintf(stderr, "quavix: on Wayland the compositor decides where the window goes and whether it stays "
                             "on top\n");
        windowMove = std::make_unique<TWindowMove>(&form);
    }
    // Ends the main loop and every nested one at once; none can start
    // afterwards. Before the main loop runs, main ends instead (below).
    QObject::connect(&form, &TForm1::QuitRequested, [] {
        StartQuitWatchdog();
        QCoreApplication::exit(0);
    });
    OnTerminationSignal([&form] { form.Quit(); });
    form.show();
    if (form.Quitting())
        return 0;  // quit during the start-up search: no main loop to end
    // Decoding the icon's sizes and sending them to the window manager
    // would hold the window back by a few milliseconds; it follows at once.
    QTimer::singleShot(0, &installWindowIcon);

    // Media keys and the sound menu, where a session bus runs; the player
    // is the same without one.
    // With the desktop's shortcuts chosen too, a key the desktop sends both
    // ways acts once.
    CommandEcho echo;
    EchoCheckedCommands mprisCommands(form, echo);
    std::unique_ptr<MprisService> mpris;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    if (MprisService::SessionBusExists()) {
        mpris = std::make_unique<MprisService>(mprisCommands, QDBusConnection::sessionBus());
        QObject::connect(&form, &TForm1::PlayerStateChanged, mpris.get(), &MprisService::PlayerStateChanged);
        shortcuts = std::make_unique<GlobalShortcuts>(form, echo, QDBusConnection::sessionBus());
        shortcuts->SetEnabled(form.Options().globalShortcuts);
        QObject::connect(&form, &TForm1::OptionsApplied, shortcuts.get(),
                         [&form, &shortcuts] { shortcuts->SetEnabled(form.Options().globalShortcuts); });
    } else {
        qCInfo(lcApp, "no session bus: media keys and the sound menu do not reach the player");
    }
    return app.exec();
}
