#include "app/MprisService.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QFile>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/MprisCover.h"
#include "app/MprisPlayerAdaptor.h"
#include "app/MprisRootAdaptor.h"
#include "base/PathRules.h"
#include "engine/AudioEngine.h"

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr int kPollInterval = 250;
constexpr int kIdlePollInterval = 1000;
// A position further than this from where playing alone would have taken it
// was moved by a seek (keys, the position strip).
constexpr int kJumpMs = 500;

bool isAddress(const QString& name)
{
    const QString scheme = name.section(QStringLiteral("://"), 0, 0).toLower();
    return name.contains(QStringLiteral("://"))
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"));
}

}  // namespace

bool MprisService::SessionBusExists()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

QStringList MprisService::UriSchemes()
{
    return {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp")};
}

// What the player opens, as the installed .desktop file lists it.
QStringList MprisService::MimeTypes()
{
    return {
        QStringLiteral("audio/mpeg"),      QStringLiteral("audio/x-mp3"),        QStringLiteral("audio/mp2"),
        QStringLiteral("audio/x-mp2"),     QStringLiteral("audio/x-wav"),        QStringLiteral("audio/wav"),
        QStringLiteral("audio/ogg"),       QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/vorbis"),
        QStringLiteral("audio/x-ms-wma"),  QStringLiteral("application/x-cda"),  QStringLiteral("audio/x-mod"),
        QStringLiteral("audio/x-s3m"),     QStringLiteral("audio/x-it"),         QStringLiteral("audio/x-xm"),
        QStringLiteral("audio/x-umx"),     QStringLiteral("audio/x-mo3"),        QStringLiteral("audio/x-scpls"),
        QStringLiteral("audio/x-mpegurl"), QStringLiteral("audio/mpegurl"),
        // Opened from the desktop whatever the options say.
        QStringLiteral("audio/flac"),      QStringLiteral("audio/x-flac"),       QStringLiteral("audio/x-flac+ogg"),
        QStringLiteral("audio/x-opus+ogg"), QStringLiteral("audio/mp4"),         QStringLiteral("audio/x-m4a"),
        QStringLiteral("audio/aac"),       QStringLiteral("audio/x-aac"),        QStringLiteral("audio/x-wavpack"),
        QStringLiteral("audio/x-ape"),     QStringLiteral("audio/x-musepack"),   QStringLiteral("audio/x-aiff"),
        QStringLiteral("audio/x-aifc"),
    };
}

MprisService::MprisService(PlayerCommands& player, const QDBusConnection& bus)
    : FPlayer(player), FBus(bus), FCover(std::make_unique<MprisCover>())
{
    // Adaptors are owned by the object they adapt, this one.
    new MprisRootAdaptor(*this);
    FPlayerAdaptor = new MprisPlayerAdaptor(*this);
    if (!FBus.isConnected())
        return;
    if (!FBus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return;
    // One player per user session; a second bus user (another login on
    // the same bus) gets a name of its own, as the interface allows.
    FServiceName = QStringLiteral("org.mpris.MediaPlayer2.quavix");
    if (!FBus.registerService(FServiceName)) {
        FServiceName += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!FBus.registerService(FServiceName)) {
            FBus.unregisterObject(kObjectPath);
            FServiceName.clear();
            return;
        }
    }
    FRegistered = true;
    FLast = snapshot();
    FLastPosition = FPlayer.Position();
    FSinceLastPoll.start();
    connect(&FPoll, &QTimer::timeout, this, [this] { poll(); });
    FPoll.start(kPollInterval);
}

MprisService::~MprisService()
{
    if (!FRegistered)
        return;
    FBus.unregisterService(FServiceName);
    FBus.unregisterObject(kObjectPath);
}

QString MprisService::CoverFile() const
{
    return FCover->Path();
}

void MprisService::PlayerStateChanged()
{
    if (FRegistered)
        QMetaObject::invokeMethod(
            this, [this] { poll(); }, Qt::QueuedConnection);
}

void MprisService::Raise()
{
    FPlayer.Raise();
}

void MprisService::Quit()
{
    FPlayer.Quit();
}

void MprisService::Play()
{
    if (FPlayer.State() != TAudioEngine::kStatePlaying && CanPlay())
        FPlayer.Play();
}

// Only a playing track pauses: the engine would also mark a stopped one
// paused, and Play would then resume nothing.
void MprisService::Pause()
{
    if (FPlayer.State() == TAudioEngine::kStatePlaying)
        FPlayer.Pause();
}

void MprisService::PlayPause()
{
    if (FPlayer.State() == TAudioEngine::kStatePlaying)
        Pause();
    else
        Play();
}

void MprisService::Stop()
{
    FPlayer.Stop();
}

void MprisService::Next()
{
    FPlayer.Next();
}

void MprisService::Previous()
{
    FPlayer.Previous();
}

// Past the end counts as the next track; before the start as the start.
void MprisService::Seek(qint64 offsetUs)
{
    if (!CanSeek())
        return;
    const qint64 target = qint64(FPlayer.Position()) + offsetUs / 1000;
    if (target > FPlayer.Length()) {
        Next();
        return;
    }
    FPlayer.SeekTo(int(std::max<qint64>(target, 0)));
    announceSeek();
}

// Ignored unless it names the current track and a place inside it, so a
// request meant for a track that has just ended moves nothing.
void MprisService::SetPosition(const QDBusObjectPath& track, qint64 positionUs)
{
    if (!CanSeek() || track != trackId(FPlayer.FileName()))
        return;
    if (positionUs < 0 || positionUs > qint64(FPlayer.Length()) * 1000)
        return;
    FPlayer.SeekTo(int(positionUs / 1000));
    announceSeek();
}

// Added to the playlist and played, as a name on the command line is.
void MprisService::OpenUri(const QString& uri)
{
    // The path's own bytes: a name that is not UTF-8 is still found.
    QString name;
    if (IsFileUri(uri))
        name = LocalPathOfFileUri(uri);
    else if (isAddress(uri))
        name = uri;
    if (!name.isEmpty())
        FPlayer.Open(name);
}

QString MprisService::PlaybackStatus() const
{
    switch (FPlayer.State()) {
    case TAudioEngine::kStatePlaying:
        return QStringLiteral("Playing");
    case TAudioEngine::kStatePaused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

// The list always starts over after its last entry; single repeat plays
// one track again and again.
QString MprisService::LoopStatus() const
{
    return FPlayer.SingleRepeatOn() ? QStringLiteral("Track") : QStringLiteral("Playlist");
}

void MprisService::SetLoopStatus(const QString& status)
{
    if (status != QLatin1String("Track") && status != QLatin1String("Playlist"))
        return;  // the list never stops at its end
    FPlayer.SetSingleRepeat(status == QLatin1String("Track"));
}

bool MprisService::Shuffle() const
{
    return FPlayer.ShuffleOn();
}

// Through the options, so the menu shows it and the settings keep it.
void MprisService::SetShuffle(bool on)
{
    FPlayer.SetShuffle(on);
}

QDBusObjectPath MprisService::trackId(const QString& file)
{
    if (file.isEmpty())
        return QDBusObjectPath(kNoTrack);
    if (file != FTrackFile) {
        FTrackFile = file;
        ++FTrackNumber;
    }
    return QDBusObjectPath(QStringLiteral("/org/quavix/Track/%1").arg(FTrackNumber));
}

// Asked four times a second by the poll: made again only when the track,
// its titles or its length changed.
QVariantMap MprisService::Metadata()
{
    const QString file = FPlayer.FileName();
    const int length = file.isEmpty() ? 0 : FPlayer.Length();
    const TrackTitles titles = FPlayer.Titles();
    if (FMetadataValid && file == FMetadataFile && length == FMetadataLength && titles == FMetadataTitles)
        return FMetadata;
    FMetadata = makeMetadata(file, length, titles);
    FMetadataFile = file;
    FMetadataLength = length;
    FMetadataTitles = titles;
    FMetadataValid = true;
    return FMetadata;
}

QVariantMap MprisService::makeMetadata(const QString& file, int length, const TrackTitles& titles)
{
    QVariantMap metadata;
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId(file)));
    // The picture goes with its track.
    const QString artUrl = FCover->Url(file.isEmpty() ? QByteArray() : titles.Cover);
    if (file.isEmpty())
        return metadata;
    if (length <= 0)
        length = titles.TagLengthMs;  // the engine may not know it yet
    if (length > 0)
        metadata.insert(QStringLiteral("mpris:length"), qint64(length) * 1000);
    // The titles come cut as the window shows them (a playlist line may be
    // megabytes long). A radio stream's song on air is the title, its
    // station the album; a file's tags name its title, artist and album.
    const QString title = !titles.Song.isEmpty() ? titles.Song : !titles.TagTitle.isEmpty() ? titles.TagTitle : titles.Title;
    metadata.insert(QStringLiteral("xesam:title"), title);
    if (!titles.Station.isEmpty() || !titles.Song.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), titles.Station.isEmpty() ? titles.Title : titles.Station);
    else if (!titles.Album.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), titles.Album);
    if (!titles.Artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{titles.Artist});
    if (titles.TrackNumber > 0)
        metadata.insert(QStringLiteral("xesam:trackNumber"), titles.TrackNumber);
    if (!artUrl.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);
    // A name longer than any address is none a sound menu could use.
    if (file.size() <= TAudioEngine::kLongestAddress) {
        // An address keeps its password to itself.
        // A local name is given by its own bytes, which need not be UTF-8.
        metadata.insert(QStringLiteral("xesam:url"),
                        isAddress(file) ? QUrl(file).adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded)
                                        : FileUriOfPath(file));
    }
    return metadata;
}

double MprisService::Volume() const
{
    return double(FPlayer.Volume()) / 100.0;
}

// Through the knob, so the window shows it and the engine hears it.
void MprisService::SetVolume(double volume)
{
    if (std::isnan(volume))
        return;
    FPlayer.SetVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)));
}

qint64 MprisService::Position() const
{
    return qint64(FPlayer.Position()) * 1000;
}

bool MprisService::CanPlay() const
{
    return !FPlayer.FileName().isEmpty();
}

bool MprisService::CanGoNext() const
{
    return FPlayer.TrackCount() > 0;
}

bool MprisService::CanSeek() const
{
    const int state = FPlayer.State();
    return (state == TAudioEngine::kStatePlaying || state == TAudioEngine::kStatePaused) && FPlayer.Length() > 0;
}

MprisService::Snapshot MprisService::snapshot()
{
    Snapshot s;
    s.status = PlaybackStatus();
    s.loop = LoopStatus();
    s.shuffle = Shuffle();
    s.metadata = Metadata();
    s.volume = Volume();
    s.canPlay = CanPlay();
    s.canGoNext = CanGoNext();
    s.canSeek = CanSeek();
    return s;
}

void MprisService::poll()
{
    const Snapshot now = snapshot();
    QVariantMap changed;
    if (now.status != FLast.status)
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.loop != FLast.loop)
        changed.insert(QStringLiteral("LoopStatus"), now.loop);
    if (now.shuffle != FLast.shuffle)
        changed.insert(QStringLiteral("Shuffle"), now.shuffle);
    if (now.metadata != FLast.metadata)
        changed.insert(QStringLiteral("Metadata"), now.metadata);
    if (now.volume != FLast.volume)
        changed.insert(QStringLiteral("Volume"), now.volume);
    if (now.canPlay != FLast.canPlay) {
        changed.insert(QStringLiteral("CanPlay"), now.canPlay);
        changed.insert(QStringLiteral("CanPause"), now.canPlay);
    }
    if (now.canGoNext != FLast.canGoNext) {
        changed.insert(QStringLiteral("CanGoNext"), now.canGoNext);
        changed.insert(QStringLiteral("CanGoPrevious"), now.canGoNext);
    }
    if (now.canSeek != FLast.canSeek)
        changed.insert(QStringLiteral("CanSeek"), now.canSeek);
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << kPlayerInterface << changed << QStringList();
        FBus.send(signal);
    }

    // A jump within one track that playing alone does not explain.
    const int position = FPlayer.Position();
    const bool sameTrack =
        now.metadata.value(QStringLiteral("mpris:trackid")) == FLast.metadata.value(QStringLiteral("mpris:trackid"));
    const bool playing = now.status == QLatin1String("Playing");
    if (sameTrack && now.status == FLast.status && (playing || now.status == QLatin1String("Paused"))) {
        const qint64 expected = FLastPosition + (playing ? FSinceLastPoll.elapsed() : 0);
        if (std::abs(position - expected) > kJumpMs)
            FPlayerAdaptor->Seeked(qint64(position) * 1000);
    }
    // Stopped, only the volume, the loop or shuffle can change, and a
    // second is soon enough for those; a new state polls at once.
    const bool resting = now.status == QLatin1String("Stopped") && FLast.status == now.status;
    const int pace = resting ? kIdlePollInterval : kPollInterval;
    if (FPoll.interval() != pace)
        FPoll.setInterval(pace);
    FLast = now;
    FLastPosition = position;
    FSinceLastPoll.restart();
}

void MprisService::announceSeek()
{
    const int position = FPlayer.Position();
    FPlayerAdaptor->Seeked(qint64(position) * 1000);
    FLastPosition = position;
    FSinceLastPoll.restart();
}
