#pragma once
// Play/pause, stop, next and previous as shortcuts of the whole desktop,
// through the desktop portal where the desktop offers them (chosen in the
// options; off by default). The portal asks the user once to confirm the
// keys; the player keeps its session for the run. Where there is no such
// portal nothing happens. Every bus call is asynchronous: the window's
// thread never waits on the portal. Runs on the GUI thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

#include "ui/PlayerCommands.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

enum class TransportKind { PlayPause, Stop, Next, Previous };

// A media key may reach the player twice: through the portal, and through
// the desktop's own handling of the key, which calls the media interface.
// Whichever path comes first acts; the same kind of command from the other
// path within kEchoMs is taken for its echo and dropped. Commands of one
// path are never dropped, so with the portal unused nothing changes.
class CommandEcho {
public:
    enum class Path { Portal, MediaInterface };
    static constexpr qint64 kEchoMs = 100;

    CommandEcho() { FClock.start(); }
    // True when the command is to be carried out.
    bool Admit(Path path, TransportKind kind);

private:
    struct Last {
        Path path;
        qint64 at;
    };
    QElapsedTimer FClock;
    std::array<std::optional<Last>, 4> FLast;
};

// The window's commands for the media interface, with its transport
// commands passed through the echo check.
class EchoCheckedCommands : public PlayerCommands {
public:
    EchoCheckedCommands(PlayerCommands& player, CommandEcho& echo) : FPlayer(player), FEcho(echo) {}

    void Raise() override { FPlayer.Raise(); }
    void Quit() override { FPlayer.Quit(); }
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    void SeekTo(int ms) override { FPlayer.SeekTo(ms); }
    void Open(const QString& name) override { FPlayer.Open(name); }
    int State() const override { return FPlayer.State(); }
    QString FileName() const override { return FPlayer.FileName(); }
    TrackTitles Titles() const override { return FPlayer.Titles(); }
    int Position() const override { return FPlayer.Position(); }
    int Length() const override { return FPlayer.Length(); }
    int TrackCount() const override { return FPlayer.TrackCount(); }
    int Volume() const override { return FPlayer.Volume(); }
    void SetVolume(int volume) override { FPlayer.SetVolume(volume); }
    bool SingleRepeatOn() const override { return FPlayer.SingleRepeatOn(); }
    void SetSingleRepeat(bool on) override { FPlayer.SetSingleRepeat(on); }
    bool ShuffleOn() const override { return FPlayer.ShuffleOn(); }
    void SetShuffle(bool on) override { FPlayer.SetShuffle(on); }

private:
    bool admit(TransportKind kind) { return FEcho.Admit(CommandEcho::Path::MediaInterface, kind); }

    PlayerCommands& FPlayer;
    CommandEcho& FEcho;
};

class GlobalShortcuts : public QObject {
    Q_OBJECT

public:
    // The shortcuts' ids as the portal keeps them, and the keys offered.
    struct Shortcut {
        const char* id;
        const char* trigger;
        TransportKind kind;
    };
    static const std::array<Shortcut, 4> Shortcuts;

    // The player and the echo outlive this object.
    GlobalShortcuts(PlayerCommands& player, CommandEcho& echo, const QDBusConnection& bus);
    ~GlobalShortcuts() override;
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // On: a session is asked for (once, until turned off or the portal
    // goes); off: the session is closed and no shortcut acts.
    void SetEnabled(bool on);
    // The session the shortcuts act in; empty while there is none.
    QString Session() const { return FSession; }

private:
    void start();
    void reset();
    void giveUp(const char* why);
    void call(const QDBusMessage& message, void (GlobalShortcuts::*answered)(const QDBusMessage&));
    void awaitResponse(const QString& request, void (GlobalShortcuts::*responded)(uint, const QVariantMap&));
    QString requestPath(const QString& token) const;
    QString nextToken();
    void closeSession();

    void registered(const QDBusMessage& reply);
    void probed(const QDBusMessage& reply);
    void sessionRequested(const QDBusMessage& reply);
    void sessionCreated(uint response, const QVariantMap& results);
    void listRequested(const QDBusMessage& reply);
    void listed(uint response, const QVariantMap& results);
    void bind();
    void bindRequested(const QDBusMessage& reply);
    void bound(uint response, const QVariantMap& results);
    void act(TransportKind kind);

private Q_SLOTS:
    void requestAnswered(const QDBusMessage& signal);
    void activated(const QDBusMessage& signal);
    void sessionClosed(const QDBusMessage& signal);
    void portalOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    PlayerCommands& FPlayer;
    CommandEcho& FEcho;
    QDBusConnection FBus;
    QDBusServiceWatcher* FWatcher = nullptr;  // owned by this object
    bool FEnabled = false;
    unsigned FGeneration = 0;  // answers of an earlier start are ignored
    unsigned FTokens = 0;
    QString FRequest;  // the request whose Response is awaited
    void (GlobalShortcuts::*FResponded)(uint, const QVariantMap&) = nullptr;
    QString FSession;
};
