#pragma once
// Desktop media controls: the player on the session bus under the names
// that media keys, the desktop's sound menu and playerctl look for. Their
// commands go to the player's own commands, which do what its buttons do.
// The player tells only a change of play state, so the rest is read four
// times a second and every change is announced on the bus. Runs on the GUI
// thread.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <memory>

#include "ui/PlayerCommands.h"

class MprisPlayerAdaptor;
class MprisCover;

class MprisService : public QObject {
    Q_OBJECT

public:
    // True when a session bus is there to join. Never starts one: with no
    // address and no user bus socket the player runs without the service.
    static bool SessionBusExists();
    static QStringList UriSchemes();
    static QStringList MimeTypes();

    // Puts the player on the bus; Registered() tells whether the bus took
    // it. The player outlives the service.
    MprisService(PlayerCommands& player, const QDBusConnection& bus);
    // The file the cover was written to last; empty for none.
    QString CoverFile() const;
    ~MprisService() override;
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    bool Registered() const { return FRegistered; }
    QString ServiceName() const { return FServiceName; }

    // The player's state changed: the new state is told at once, once the
    // change that caused it is done.
    void PlayerStateChanged();

    // The window.
    void Raise();
    void Quit();

    // Transport, as the buttons do it.
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qint64 offsetUs);
    void SetPosition(const QDBusObjectPath& track, qint64 positionUs);
    void OpenUri(const QString& uri);

    // State.
    QString PlaybackStatus() const;
    QString LoopStatus() const;
    void SetLoopStatus(const QString& status);
    bool Shuffle() const;
    void SetShuffle(bool on);
    QVariantMap Metadata();
    double Volume() const;
    void SetVolume(double volume);
    qint64 Position() const;
    bool CanPlay() const;
    bool CanGoNext() const;
    bool CanSeek() const;

private:
    struct Snapshot {
        QString status;
        QString loop;
        bool shuffle = false;
        QVariantMap metadata;
        double volume = 0;
        bool canPlay = false;
        bool canGoNext = false;
        bool canSeek = false;
    };

    Snapshot snapshot();
    void poll();
    void announceSeek();
    QDBusObjectPath trackId(const QString& file);
    QVariantMap makeMetadata(const QString& file, int length, const TrackTitles& titles);

    PlayerCommands& FPlayer;
    QDBusConnection FBus;
    QString FServiceName;
    bool FRegistered = false;
    MprisPlayerAdaptor* FPlayerAdaptor = nullptr;  // owned by this object
    QTimer FPoll;
    Snapshot FLast;
    QVariantMap FMetadata;  // what Metadata made last, and from what
    QString FMetadataFile;
    int FMetadataLength = 0;
    TrackTitles FMetadataTitles;
    bool FMetadataValid = false;
    QString FTrackFile;  // the file the track number stands for
    int FTrackNumber = 0;
    int FLastPosition = 0;  // ms, at the last poll
    QElapsedTimer FSinceLastPoll;
    std::unique_ptr<MprisCover> FCover;
};
