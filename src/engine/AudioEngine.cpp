#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include <QFile>
#include <QTimer>

#include "base/CdAddress.h"
#include "base/FileNameCodec.h"
#include "base/NameKind.h"
#include "base/PathRules.h"
#include "base/TextFile.h"
#include "engine/EngineLog.h"
#include "engine/sound/SoundLibrary.h"
#include "tags/ReplayGainTags.h"

namespace {

constexpr uint32_t kFileFlags = snd::SAMPLE_FX;
constexpr uint32_t kAutoFreeFlags = snd::STREAM_AUTOFREE | snd::SAMPLE_FX;
constexpr float kEqBandwidth = 18.0f;
constexpr float kReverbTime = 1200.0f;
constexpr float kReverbHighRatio = 0.1f;
constexpr int kEndWatchMs = 10;
constexpr int kEndWatchRestMs = 250;

std::string localName(const QString& path)
{
    return EncodeFileName(path).toStdString();
}

// An address opens in the background, a CD track's too: the drive may take
// seconds to spin up. Blanks before an internet scheme are not skipped
// here: " http://x" is a (missing) local file.
bool opensInBackground(const QString& name, NameKind kind)
{
    if (kind == NameKind::CdAddress)
        return true;
    return (kind == NameKind::InternetAddress || kind == NameKind::StationLink) && name.at(0).unicode() > 32;
}

// How a name opens: a CD track by its address, anything else by its
// extension in any letter case.
enum class OpenKind { Wma, CdTrack, CdAddress, Other };

OpenKind openKind(const QString& name, NameKind kind)
{
    if (kind == NameKind::CdAddress)
        return OpenKind::CdAddress;
    const QString ext = UpperCaseAscii(ExtractFileExt(name));
    if (ext == QLatin1String(".WMA"))
        return OpenKind::Wma;
    if (ext == QLatin1String(".CDA"))
        return OpenKind::CdTrack;
    return OpenKind::Other;
}

enum class Origin { LocalFile, Address };

// The library's call for a name of this kind; 0 when it fails. An address
// opens in the background, and any other kind from there is a network
// stream; a local file that is no stream may be a module.
uint32_t openChannel(snd::SoundLibrary& library, const QString& name, OpenKind kind, Origin origin)
{
    const bool address = origin == Origin::Address;
    const std::string path = localName(name);
    switch (kind) {
    case OpenKind::Wma:
        return library.WMA_StreamCreateFile(path, 0, 0, kFileFlags | (address ? snd::STREAM_ASYNC : 0));
    case OpenKind::CdTrack:
        return library.CD_StreamCreateFile(path, kAutoFreeFlags);
    case OpenKind::CdAddress: {
        const std::optional<CdAddress> cd = ParseCdAddress(name);
        if (!cd || cd->track == 0)
            return 0;
        return library.CD_StreamCreate(localName(cd->drive), cd->track, kAutoFreeFlags | snd::STREAM_ASYNC);
    }
    case OpenKind::Other:
        break;
    }
    if (address)
        return library.StreamCreateURL(name.toStdString(), 0, kAutoFreeFlags | snd::STREAM_ASYNC);
    if (const uint32_t stream = library.StreamCreateFile(path, 0, 0, kFileFlags))
        return stream;
    return library.MusicLoad(path, 0, 0, kFileFlags, 0);
}

}  // namespace

// A track's loudness tags, read on its channel's decode thread, and the
// settings they are played by; the engine and that thread meet here.
struct TTrackLoudness {
    std::mutex Lock;
    TReplayGain Settings;
    std::optional<tags::ReplayGainTags> Tags;  // once read

    // Lock held.
    float gainDb() const
    {
        if (Settings.Mode == ReplayGainMode::Off)
            return 0.0f;
        return float(tags::PlaybackGainDb(Tags.value_or(tags::ReplayGainTags{}), Settings.Mode == ReplayGainMode::Album,
                                          Settings.PreampDb, Settings.ClipGuard));
    }
};

TAudioEngine::TAudioEngine(void* window, snd::SoundLibrary* library)
    : FLibrary(library ? *library : snd::SoundLibrary::Default()), FWindow(window)
{
    InstallSoundLog();
    State = kStateStopped;
    InitDevice();
    SetBufferLength(1000);
    FEndWatch = std::make_unique<QTimer>();
    FEndWatch->setInterval(kEndWatchMs);
    QObject::connect(FEndWatch.get(), &QTimer::timeout, [this] { CheckTrackEnd(); });
    setState(State);
}

TAudioEngine::~TAudioEngine()
{
    // The end watch goes first so it never runs on a half-destroyed engine.
    FEndWatch.reset();
    freeChannel();
    FLibrary.Free();
}

void TAudioEngine::InitDevice()
{
    Stop();
    FLibrary.Stop();
    FLibrary.Free();
    FLibrary.Init(-1, 44100, 0, FWindow);
    FLibrary.Start();
}

void TAudioEngine::SetBufferLength(int ms)
{
    FLibrary.SetConfig(snd::CONFIG_BUFFER, uint32_t(std::clamp(ms, 150, 2000)));
}

void TAudioEngine::Play(const QString& name)
{
    if (adoptFollower(name))
        return;
    FFileName = name;
    const NameKind named = ClassifyName(name);
    if (opensInBackground(name, named)) {
        playUrl(name, named);
        return;
    }
    freeChannel();
    const OpenKind kind = openKind(FFileName, named);
    FChannel = openChannel(FLibrary, FFileName, kind, Origin::LocalFile);
    // A WMA file or CD track that fails plays on without a channel and ends
    // at the next look. Any other name that is neither stream nor module
    // leaves the state as it was, and nothing of the freed channel stays in
    // use: a playing list moves on.
    if (FChannel == 0 && kind == OpenKind::Other) {
        FLength = 0;
        noteOpen(false);
        return;
    }
    attachEffects();
    startLoudness(kind != OpenKind::CdTrack);
    FLibrary.ChannelPlay(FChannel, false);
    FLength = FLibrary.ChannelGetLength(FChannel);
    noteOpen(FChannel != 0);
    setState(kStatePlaying);
    jumped();
}

// An address opens in the background: the window never waits on a server.
// The state is "playing" at once; the channel stays silent (and is never
// ended by the end watch) until the server answers, and a failed open ends
// the track on a later look. Anything that frees the channel meanwhile
// abandons the open.
bool TAudioEngine::PlayUrl(const QString& url)
{
    return playUrl(url, ClassifyName(url));
}

bool TAudioEngine::playUrl(const QString& url, NameKind kind)
{
    FFileName = url;
    freeChannel();
    if (url.size() > kLongestAddress) {
        FChannel = 0;
        FLength = 0;  // ends on the next look, as any address that fails
        noteOpen(false);
        setState(kStatePlaying);
        return false;
    }
    FChannel = openChannel(FLibrary, url, openKind(url, kind), Origin::Address);
    attachEffects();
    startLoudness(false);
    const bool started = FChannel != 0 && FLibrary.ChannelPlay(FChannel, false);
    // Read once: an open that failed already is a failure, however fast.
    const snd::OpenState open = FChannel != 0 ? FLibrary.ChannelOpenState(FChannel) : snd::OpenState::Failed;
    FOpening = open == snd::OpenState::Opening;
    FLength = open != snd::OpenState::Failed ? FLibrary.ChannelGetLength(FChannel) : 0;
    if (!FOpening)
        noteOpen(open == snd::OpenState::Open);
    setState(kStatePlaying);
    jumped();
    return started;
}

// Whatever the channel was, and however far its open came; the next one
// primed and the end of the one before go with it.
void TAudioEngine::freeChannel()
{
    dropFollower();
    freePrevious();
    FLibrary.MusicFree(FChannel);
    FLibrary.StreamFree(FChannel);
    FOpening = false;
    FReopenOnResume = false;
    FLoudness.reset();
    FTaggedTrack = false;
}

// Near the end of a track whose length is known, the name the window will
// play next is opened and linked to follow it: its sound then begins at the
// frame after this one's last. Looked at on every look of the end watch, so
// a list edited, or single repeat turned on or off, is met by opening the
// new name instead; once the following sound has begun it is left to the
// window's tick, as the described system decides it.
void TAudioEngine::primeFollowing()
{
    if (!FollowingName || State != kStatePlaying || FChannel == 0 || FOpening || FLength < 0 || FReopenOnResume)
        return;
    if (GetLength() - GetPosition() > kPrimeAheadMs || followerBegun())
        return;
    const QString name = FollowingName();
    if (name == FFollowerName && (FFollower != 0 || FFollowerTried))
        return;
    dropFollower();
    if (name.isEmpty())
        return;
    FFollowerName = name;
    FFollowerTried = true;  // a name that does not open is not tried again
    const NameKind named = ClassifyName(name);
    const bool address = opensInBackground(name, named);
    if (address && name.size() > kLongestAddress)
        return;
    const OpenKind kind = openKind(name, named);
    FFollower = openChannel(FLibrary, name, kind, address ? Origin::Address : Origin::LocalFile);
    if (FFollower != 0 && !FLibrary.ChannelSetFollower(FChannel, FFollower)) {
        FLibrary.MusicFree(FFollower);
        FLibrary.StreamFree(FFollower);
        FFollower = 0;
    }
    // At its own loudness from its first frame, as Play would start it.
    FFollowerTagged = FFollower != 0 && !address && kind != OpenKind::CdTrack;
    FFollowerLoudness = openLoudness(FFollower, name, FFollowerTagged);
}

void TAudioEngine::dropFollower()
{
    if (FFollower != 0) {
        FLibrary.MusicFree(FFollower);
        FLibrary.StreamFree(FFollower);
    }
    FFollower = 0;
    FFollowerName.clear();
    FFollowerTried = false;
    FFollowerLoudness.reset();
    FFollowerTagged = false;
}

// The following sound has begun (it plays, or was paused by hand).
bool TAudioEngine::followerBegun()
{
    return FFollower != 0 && !FLibrary.ChannelWaitsToFollow(FFollower)
           && FLibrary.ChannelIsActive(FFollower) != snd::Activity::Stopped;
}

// Play of the name primed, once the track has ended: its channel is taken
// up as it is, already playing (or about to, when the rest of the track
// before has played), through the effects it runs through already. One
// that failed to open takes the described path instead.
bool TAudioEngine::adoptFollower(const QString& name)
{
    if (State != kStateEnded || FFollower == 0 || name != FFollowerName)
        return false;
    const snd::OpenState open = FLibrary.ChannelOpenState(FFollower);
    if (open == snd::OpenState::Failed)
        return false;
    freePrevious();
    FPrevious = FChannel;
    FChannel = FFollower;
    FLoudness = std::move(FFollowerLoudness);
    FTaggedTrack = FFollowerTagged;
    FFollower = 0;
    FFollowerName.clear();
    FFollowerTried = false;
    FFollowerTagged = false;
    FFileName = name;
    FReopenOnResume = false;
    const auto sounds = [this](uint32_t channel) {
        const snd::Activity activity = FLibrary.ChannelIsActive(channel);
        return activity == snd::Activity::Playing || activity == snd::Activity::Stalled;
    };
    // Neither begun nor still to begin by itself (the track before was
    // stopped or paused by hand, or its sound was cut): it starts now.
    if (!sounds(FChannel) && !(FLibrary.ChannelWaitsToFollow(FChannel) && sounds(FPrevious))) {
        freePrevious();
        FLibrary.ChannelPlay(FChannel, false);
    }
    FOpening = open == snd::OpenState::Opening;
    FLength = FLibrary.ChannelGetLength(FChannel);
    if (!FOpening)
        noteOpen(true);
    setState(kStatePlaying);
    return true;
}

// The track before, once its sound has played out.
void TAudioEngine::settlePrevious()
{
    if (FPrevious == 0)
        return;
    const snd::Activity activity = FLibrary.ChannelIsActive(FPrevious);
    if (activity != snd::Activity::Playing && activity != snd::Activity::Stalled)
        freePrevious();
}

void TAudioEngine::freePrevious()
{
    if (FPrevious == 0)
        return;
    FLibrary.MusicFree(FPrevious);
    FLibrary.StreamFree(FPrevious);
    FPrevious = 0;
}

// A command while the end of the track before still plays cuts that end:
// the track taken up goes on from its start on its own.
void TAudioEngine::cutPrevious(bool playOn)
{
    if (FPrevious == 0)
        return;
    const bool waited = FLibrary.ChannelWaitsToFollow(FChannel);
    freePrevious();
    if (waited && playOn && State == kStatePlaying)
        FLibrary.ChannelPlay(FChannel, false);
}

bool TAudioEngine::Opening()
{
    followOpen();
    return FOpening;
}

void TAudioEngine::noteOpen(bool opened)
{
    LogOpenResult(FFileName, opened);
    FFailedOpens = opened ? 0 : FFailedOpens + 1;
}

// Once a background open is over: the length it found, or the end of a
// track that never opened (a length of 0 ends it at once).
void TAudioEngine::followOpen()
{
    if (!FOpening)
        return;
    const snd::OpenState open = FLibrary.ChannelOpenState(FChannel);
    if (open == snd::OpenState::Opening)
        return;
    FOpening = false;
    noteOpen(open == snd::OpenState::Open);
    FLength = open == snd::OpenState::Open ? FLibrary.ChannelGetLength(FChannel) : 0;
}

// Frees a channel still opening, which gives its open up (a stopped
// channel that does not free itself would keep waiting on the server);
// true when there was one.
bool TAudioEngine::abandonOpen()
{
    followOpen();
    if (!FOpening)
        return false;
    FLibrary.StreamFree(FChannel);  // frees it whichever kind it would have become
    FOpening = false;
    return true;
}

void TAudioEngine::attachEffects()
{
    CreateEqualizer();
    ApplyEqualizer();
    CreateReverb();
    ApplyReverb();
}

// A channel just opened, before it plays. With ReplayGain off nothing is
// asked of it: its sound is exactly what it always was. A local file's
// tags are read on its decode thread, which holds the first sound until
// they are: the window never waits on the disk for them, and the track
// starts at its gain. An address (or a CD track) has no tags to read
// without a second download: it plays at the preamp, as an untagged file.
void TAudioEngine::startLoudness(bool tagged)
{
    FTaggedTrack = tagged && FChannel != 0;
    FLoudness = openLoudness(FChannel, FFileName, FTaggedTrack);
}

// The same for any channel opened: the one playing, or the one opened
// ahead to follow it.
std::shared_ptr<TTrackLoudness> TAudioEngine::openLoudness(uint32_t channel, const QString& name, bool tagged)
{
    if (channel == 0 || FReplayGain.Mode == ReplayGainMode::Off)
        return nullptr;
    if (tagged)
        return probeLoudness(channel, name);
    FLibrary.ChannelSetAttribute(channel, snd::ATTRIB_LOUDNESS, float(FReplayGain.PreampDb));
    return nullptr;
}

std::shared_ptr<TTrackLoudness> TAudioEngine::probeLoudness(uint32_t channel, const QString& name)
{
    auto loudness = std::make_shared<TTrackLoudness>();
    loudness->Settings = FReplayGain;
    FLibrary.ChannelSetGainProbe(channel, [loudness, path = localName(name)] {
        tags::ReplayGainTags read = tags::ReadReplayGainTags(path);
        std::lock_guard lk(loudness->Lock);
        loudness->Tags = read;
        return loudness->gainDb();
    });
    return loudness;
}

// The tags already read give the new gain at once; tags still being read
// are played by the new settings when they come (the probe reads them
// under the same lock), and a track opened with ReplayGain off has its
// tags read now.
void TAudioEngine::SetReplayGain(const TReplayGain& replayGain)
{
    TReplayGain next = replayGain;
    next.PreampDb = std::clamp(replayGain.PreampDb, -15, 15);
    if (next == FReplayGain)
        return;  // other options changed: the sound is left alone
    FReplayGain = next;
    regain(FChannel, FLoudness, FTaggedTrack, FFileName);
    regain(FFollower, FFollowerLoudness, FFollowerTagged, FFollowerName);
}

void TAudioEngine::regain(uint32_t channel, std::shared_ptr<TTrackLoudness>& loudness, bool tagged, const QString& name)
{
    if (channel == 0)
        return;
    if (loudness) {
        std::optional<float> db;
        {
            std::lock_guard lk(loudness->Lock);
            loudness->Settings = FReplayGain;
            if (loudness->Tags)
                db = loudness->gainDb();
        }
        if (db)
            FLibrary.ChannelSetAttribute(channel, snd::ATTRIB_LOUDNESS, *db);
    } else if (tagged && FReplayGain.Mode != ReplayGainMode::Off) {
        loudness = probeLoudness(channel, name);
    } else {
        const bool off = FReplayGain.Mode == ReplayGainMode::Off;
        FLibrary.ChannelSetAttribute(channel, snd::ATTRIB_LOUDNESS, off ? 0.0f : float(FReplayGain.PreampDb));
    }
}

// Pausing an address still opening gives the open up (a live stream has
// nothing to pause yet); resuming opens it again.
// A pause once the following sound has begun pauses that sound (the track
// itself has played out); the window's tick then moves on to it, as it
// moves on after any track paused at its end.
void TAudioEngine::Pause()
{
    cutPrevious(true);
    if (followerBegun())
        FLibrary.ChannelPause(FFollower);
    if (abandonOpen())
        FReopenOnResume = true;
    else
        FLibrary.ChannelPause(FChannel);
    setState(kStatePaused);
}

void TAudioEngine::Resume()
{
    cutPrevious(true);
    if (followerBegun()) {
        FLibrary.ChannelPlay(FFollower, false);
        setState(kStatePlaying);
        return;
    }
    if (FReopenOnResume) {
        PlayUrl(FFileName);
        return;
    }
    const int64_t position = FLibrary.ChannelGetPosition(FChannel);
    if (position >= 0)
        FLibrary.ChannelSetPosition(FChannel, uint64_t(position));
    FLibrary.ChannelPlay(FChannel, false);
    setState(kStatePlaying);
}

void TAudioEngine::Stop()
{
    dropFollower();
    cutPrevious(false);
    abandonOpen();
    FReopenOnResume = false;
    FLibrary.ChannelStop(FChannel);
    setState(kStateStopped);
}

int TAudioEngine::bytesToMs(int64_t bytes)
{
    const float seconds = FLibrary.ChannelBytes2Seconds(FChannel, bytes);
    const float ms = seconds * 1000.0f;
    if (!(ms > 0.0f))
        return 0;
    if (ms >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(ms);
}

int TAudioEngine::GetPosition()
{
    return bytesToMs(FLibrary.ChannelGetPosition(FChannel));
}

int TAudioEngine::GetLength()
{
    followOpen();
    return bytesToMs(FLength);
}

// A seek in a track whose end has been played on into the following one
// (not yet heard, so the track is still the one reported) takes that back:
// the track plays on from where it was sent, and what follows it is
// decided anew. Once ended, the following sound is left to go on.
void TAudioEngine::SetPosition(int ms)
{
    cutPrevious(true);
    const bool replay = State != kStateEnded && followerBegun();
    if (replay)
        dropFollower();
    const float seconds = float(ms) / 1000.0f;
    const int64_t bytes = FLibrary.ChannelSeconds2Bytes(FChannel, seconds);
    if (bytes >= 0)
        FLibrary.ChannelSetPosition(FChannel, uint64_t(bytes));
    if (replay && State == kStatePlaying)
        FLibrary.ChannelPlay(FChannel, false);
    if (FEndWatch && FEndWatch->isActive())
        FEndWatch->start(kEndWatchMs);  // the end may be near now
    jumped();
}

void TAudioEngine::jumped()
{
    if (OnJump)
        OnJump();
}

// The end watch has nothing to do while stopped, so it sleeps then: an idle
// player wakes no timer a hundred times a second.
void TAudioEngine::setState(int state)
{
    const bool changed = state != State;
    State = state;
    if (FEndWatch) {
        if (state == kStateStopped)
            FEndWatch->stop();
        else
            FEndWatch->start(kEndWatchMs);
    }
    if (changed && OnStateChange)
        OnStateChange(state);
}

// Looking every 10 ms only matters near the end: until then the watch
// looks again just before the end could come, at most every 250 ms, so a
// playing track does not wake the window a hundred times a second. Paused,
// ended or of unknown length, only running out can end it, and a quarter
// of a second late is soon enough for that.
void TAudioEngine::scheduleEndWatch()
{
    if (!FEndWatch || !FEndWatch->isActive())
        return;
    int next = kEndWatchRestMs;
    if (FOpening)
        next = kEndWatchMs;  // a failed open ends the track as soon as it did when the open held the window
    else if (State == kStatePlaying && FLength >= 0)
        next = std::clamp(GetLength() - 50 - GetPosition() - kEndWatchMs, kEndWatchMs, kEndWatchRestMs);
    if (next != FEndWatch->interval())
        FEndWatch->setInterval(next);
}

int TAudioEngine::EndWatchInterval() const
{
    return FEndWatch && FEndWatch->isActive() ? FEndWatch->interval() : 0;
}

void TAudioEngine::CheckTrackEnd()
{
    if (State == kStateStopped)
        return;
    followOpen();
    settlePrevious();
    if (FReopenOnResume) {
        scheduleEndWatch();  // a paused open has nothing to end
        return;
    }
    // A channel without a known length (live radio) is never ended by the
    // length test; it ends when its sound ends. So does any channel that ran
    // out before its reported length.
    const bool lengthKnown = FChannel == 0 || FLength >= 0;
    const bool atEnd = lengthKnown && GetPosition() >= GetLength() - 50;
    // A track taken up while the end of the one before still plays has not
    // run out: it waits for that end.
    const bool ranOut = State == kStatePlaying && FLibrary.ChannelIsActive(FChannel) == snd::Activity::Stopped
                        && !FLibrary.ChannelWaitsToFollow(FChannel);
    if (!atEnd && !ranOut) {
        primeFollowing();
        scheduleEndWatch();
        return;
    }
    // With a track linked to follow, the end of this one's sound is not
    // stopped: it plays out, and the next goes on from its last frame.
    if (State == kStateEnded) {
        // Stopped again, as Stop would, without passing through stopped.
        if (FFollower == 0)
            FLibrary.ChannelStop(FChannel);
        scheduleEndWatch();
        return;
    }
    if (FFollower != 0) {
        FReopenOnResume = false;
        setState(kStateStopped);
    } else {
        Stop();
    }
    setState(kStateEnded);
}

QString TAudioEngine::GetFileFilter() const
{
    if (FTrackFormats == TrackFormats::Described)
        return QStringLiteral(
            "cda/wma/mpga/mp1/mp2/mp3/wav/ogg/mod/s3m/it/umx/mo3/mtm/xm|"
            "*.cda;*.wma;*.mpga;*.mp1;*.mp2;*.mp3;*.wav;*.ogg;*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm|"
            "Streams (cda/wma/mpga/mp1/mp2/mp3/wav/ogg)|*.cda;*.wma;*.mpga;*.mp1;*.mp2;*.mp3;*.wav;*.ogg|"
            "Trackers (mod/s3m/it/umx/mo3/mtm/xm)|*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm");
    // The first choice shows every track; the new formats have one of their own.
    const QStringList& more = MoreFormatsExtensions();
    const QString names = more.join(QLatin1Char('/'));
    const QString patterns = QStringLiteral("*.") + more.join(QStringLiteral(";*."));
    return QStringLiteral("cda/wma/mpga/mp1/mp2/mp3/wav/ogg/mod/s3m/it/umx/mo3/mtm/xm/%1|"
                          "*.cda;*.wma;*.mpga;*.mp1;*.mp2;*.mp3;*.wav;*.ogg;*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm;%2|"
                          "Streams (cda/wma/mpga/mp1/mp2/mp3/wav/ogg)|*.cda;*.wma;*.mpga;*.mp1;*.mp2;*.mp3;*.wav;*.ogg|"
                          "Trackers (mod/s3m/it/umx/mo3/mtm/xm)|*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm|"
                          "More formats (%1)|%2")
        .arg(names, patterns);
}

bool TAudioEngine::IsSupportedFile(const QString& path) const
{
    return HasTrackExtension(path, FTrackFormats);
}

QString TAudioEngine::TitleFromPath(const QString& path) const
{
    return ::TitleFromPath(path);
}

void TAudioEngine::CreateEqualizer()
{
    for (int i = 0; i < kBandCount; ++i) {
        FEqEffects[i] = FLibrary.ChannelSetFX(FChannel, snd::FX_PARAMEQ, 0);
        FLibrary.FXSetParameters(FEqEffects[i], snd::ParamEqParams{float(FEqCentres[i]), kEqBandwidth, 0.0f});
    }
}

void TAudioEngine::SetEqualizer(const std::array<int, kBandCount>& gains)
{
    const std::array<int, kBandCount> copy = gains;  // gains may be FEqGains itself
    FEqGains = copy;
    for (int i = 0; i < kBandCount; ++i) {
        snd::ParamEqParams params;
        FLibrary.FXGetParameters(FEqEffects[i], params);
        params.fGain = float(FEqGains[i]);
        FLibrary.FXSetParameters(FEqEffects[i], params);
    }
}

void TAudioEngine::ApplyEqualizer()
{
    SetEqualizer(FEqGains);
}

void TAudioEngine::CreateReverb()
{
    FReverbEffect = FLibrary.ChannelSetFX(FChannel, snd::FX_REVERB, 0);
    FLibrary.FXSetParameters(FReverbEffect, snd::ReverbParams{0.0f, -96.0f, kReverbTime, kReverbHighRatio});
}

void TAudioEngine::SetReverb(int mix)
{
    FReverbMix = mix;
    snd::ReverbParams params;
    FLibrary.FXGetParameters(FReverbEffect, params);
    params.fReverbMix = float(mix);
    FLibrary.FXSetParameters(FReverbEffect, params);
}

void TAudioEngine::ApplyReverb()
{
    SetReverb(FReverbMix);
}

int TAudioEngine::GetVolume()
{
    return int(FLibrary.GetVolume());
}

void TAudioEngine::SetVolume(int volume)
{
    FLibrary.SetVolume(uint32_t(std::clamp(volume, 0, 100)));
}

void TAudioEngine::SetFadeOut(int leftMs, int lengthMs)
{
    FLibrary.SetFade(uint32_t(std::max(0, leftMs)), uint32_t(std::max(0, lengthMs)));
}

int TAudioEngine::FadeOutLeft() const
{
    return int(std::min<int64_t>(FLibrary.GetFadeLeft(), INT32_MAX));
}

void TAudioEngine::SetPan(int pan)
{
    FLibrary.ChannelSetAttributes(FChannel, -1, -1, pan);
}

void TAudioEngine::GetLevel(int& right, int& left)
{
    const uint32_t level = FLibrary.ChannelGetLevel(FChannel);
    left = int(level & 0xffff);
    right = int(level >> 16);
}

void TAudioEngine::GetFFTData(float* buffer)
{
    if (State == kStatePlaying) {
        float local[kFftSize] = {};
        FLibrary.ChannelGetData(FChannel, local, snd::DATA_FFT1024);
        std::copy(std::begin(local), std::end(local), buffer);
    } else {
        std::copy(FSilentFFT.begin(), FSilentFFT.end(), buffer);
    }
}

int64_t TAudioEngine::GetFilePosition(int mode)
{
    return FLibrary.StreamGetFilePosition(FChannel, uint32_t(mode));
}

bool TAudioEngine::DeviceMissing() const
{
    return FLibrary.DeviceMissing();
}

bool TAudioEngine::SetOutputDevice(const QString& name)
{
    return FLibrary.SetOutputDevice(name.toStdString());
}

QString TAudioEngine::OutputDevice() const
{
    return QString::fromStdString(FLibrary.GetOutputDevice());
}

std::vector<TOutputDevice> TAudioEngine::OutputDevices(uint64_t* serial)
{
    const snd::OutputDeviceList list = FLibrary.OutputDevices();
    if (serial)
        *serial = list.serial;
    std::vector<TOutputDevice> devices;
    devices.reserve(list.devices.size());
    for (const auto& device : list.devices)
        devices.push_back({QString::fromStdString(device.name), QString::fromStdString(device.description)});
    return devices;
}

bool TAudioEngine::OutputDeviceAbsent() const
{
    return FLibrary.OutputDeviceAbsent();
}

TStreamInfo TAudioEngine::StreamInfo()
{
    snd::StreamTags tags;
    if (!FLibrary.ChannelGetTags(FChannel, tags)) {
        FTagStation.clear();
        FTagSong.clear();
        FStreamInfo = {};
        return FStreamInfo;
    }
    // Decoded again only when the server sent something new.
    if (tags.station != FTagStation || tags.title != FTagSong) {
        FTagStation = std::move(tags.station);
        FTagSong = std::move(tags.title);
        FStreamInfo.Station = DecodeSentText(QByteArray::fromStdString(FTagStation)).trimmed();
        FStreamInfo.Song = DecodeSentText(QByteArray::fromStdString(FTagSong)).trimmed();
    }
    return FStreamInfo;
}
