#pragma once
// Desktop media controls: the player on the session bus under the names
// that media keys, the desktop's sound menu and playerctl look for. Their
// commands run the window's own handlers, as its buttons and keys do. The
// player keeps no change signals, so its state is read four times a second
// and every change is announced on the bus. Runs on the GUI thread.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include "engine/AudioEngine.h"

class MprisPlayerAdaptor;
class TForm1;

class MprisService : public QObject {
    Q_OBJECT

public:
    // True when a session bus is there to join. Never starts one: with no
    // address and no user bus socket the player runs without the service.
    static bool SessionBusExists();
    static QStringList UriSchemes();
    static QStringList MimeTypes();

    // Puts the window's player on the bus; Registered() tells whether the
    // bus took it. The window outlives the service.
    MprisService(TForm1& form, const QDBusConnection& bus);
    ~MprisService() override;
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    bool Registered() const { return FRegistered; }
    QString ServiceName() const { return FServiceName; }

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
        QVariantMap metadata;
        double volume = 0;
        bool canPlay = false;
        bool canGoNext = false;
        bool canSeek = false;
    };

    Snapshot snapshot();
    void poll();
    void announceSeek();
    QDBusObjectPath trackId();
    QString title() const;

    TForm1& FForm;
    QDBusConnection FBus;
    QString FServiceName;
    bool FRegistered = false;
    MprisPlayerAdaptor* FPlayerAdaptor = nullptr;  // owned by this object
    QTimer FPoll;
    Snapshot FLast;
    QVariantMap makeMetadata(const TStreamInfo& stream);
    QVariantMap FMetadata;   // what Metadata made last, and from what
    QString FMetadataFile;
    QString FMetadataTitle;
    int FMetadataLength = 0;
    TStreamInfo FMetadataStream;
    bool FMetadataValid = false;
    QString FTrackFile;      // the file the track number stands for
    int FTrackNumber = 0;
    int FLastPosition = 0;   // ms, at the last poll
    QElapsedTimer FSinceLastPoll;
};
