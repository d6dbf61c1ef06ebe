#pragma once
// The player's engine: owns the output device and at most one open channel,
// opens a name by its kind, keeps the play state, carries the equaliser and
// reverb settings from track to track, and notices the end of a track with
// its own 10 ms timer. Runs on the GUI thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "base/NameKind.h"
#include "base/PlayerOptions.h"

class QTimer;

namespace snd {
class SoundLibrary;
}

// How loud tracks play by their ReplayGain tags; off, the sound is as it
// always was.
struct TReplayGain {
    ReplayGainMode Mode = ReplayGainMode::Off;
    int PreampDb = 0;  // -15..15
    bool ClipGuard = true;
    bool operator==(const TReplayGain&) const = default;
};

// What the stream playing says about itself: the station's name and the
// song now on air; both empty for files and for streams that say nothing.
struct TStreamInfo {
    QString Station;
    QString Song;
    bool operator==(const TStreamInfo&) const = default;
};

// A device the sound may go to (a sink of the sound server): chosen by its
// name, shown by its description.
struct TOutputDevice {
    QString Name;
    QString Description;
    bool operator==(const TOutputDevice&) const = default;
};

class TAudioEngine {
public:
    static constexpr int kStateStopped = 1001;
    static constexpr int kStatePlaying = 1002;
    static constexpr int kStatePaused = 1003;
    static constexpr int kStateEnded = 1004;
    static constexpr int kBandCount = 10;
    static constexpr int kFftSize = 513;
    // Longer addresses are refused at once (servers refuse far shorter
    // ones): a playlist line megabytes long is not copied and converted on
    // every try.
    static constexpr int kLongestAddress = 65536;

    // window: the owner window handed to the device. library: the sound
    // library to use; the process-wide one when null.
    explicit TAudioEngine(void* window = nullptr, snd::SoundLibrary* library = nullptr);
    virtual ~TAudioEngine();
    TAudioEngine(const TAudioEngine&) = delete;
    TAudioEngine& operator=(const TAudioEngine&) = delete;

    // Device and transport.
    void InitDevice();
    void SetBufferLength(int ms);
    void Play(const QString& name);
    bool PlayUrl(const QString& url);
    void Pause();
    void Resume();
    void Stop();
    int GetPosition();
    void SetPosition(int ms);
    int GetLength();
    QString GetFileName() const { return FFileName; }
    virtual QString GetFileFilter() const;
    bool IsSupportedFile(const QString& path) const;
    // The extensions the filter and the supported test take as tracks':
    // the described ones unless more formats are chosen.
    void SetTrackFormats(TrackFormats formats) { FTrackFormats = formats; }
    TrackFormats GetTrackFormats() const { return FTrackFormats; }
    QString TitleFromPath(const QString& path) const;
    void CheckTrackEnd();
    int EndWatchInterval() const;  // ms until the watch looks again; 0 while it sleeps
    // True while an address is still being opened in the background.
    bool Opening();
    // Tracks in a row, up to the last one started, that found nothing to
    // play; 0 once one opens.
    int FailedOpensInARow() const { return FFailedOpens; }
    // Entries added begin a new pass: what failed before them is forgotten.
    void ForgetFailedOpens() { FFailedOpens = 0; }

    // Effects and output controls.
    void CreateEqualizer();
    void SetEqualizer(const std::array<int, kBandCount>& gains);
    void ApplyEqualizer();
    void CreateReverb();
    void SetReverb(int mix);
    void ApplyReverb();
    int GetVolume();
    void SetVolume(int volume);
    // The whole output fades to silence, whatever plays, the volume left
    // where it is: silence after leftMs of sound, the last lengthMs of it
    // on the fade's curve; a lengthMs of 0 ends the fade at once.
    void SetFadeOut(int leftMs, int lengthMs);
    // Ms of sound until the fade's silence; -1 with no fade.
    int FadeOutLeft() const;
    void SetPan(int pan);
    // Heard at once on the track playing (a glide), and on every track
    // after it, ahead of the equaliser so the volume keeps its meaning.
    void SetReplayGain(const TReplayGain& replayGain);
    const TReplayGain& ReplayGain() const { return FReplayGain; }

    // Measurements.
    void GetLevel(int& right, int& left);
    void GetFFTData(float* buffer);  // kFftSize floats
    int64_t GetFilePosition(int mode);
    TStreamInfo StreamInfo();
    // Nothing takes the sound: the sound server went away (it is looked for
    // again, and the sound comes back with it) or no device opened.
    bool DeviceMissing() const;
    // The output device by its name, empty for the system's default (which
    // is followed as it changes); one that is not there plays on the
    // default till it comes. False, nothing changed, for a name no device
    // could have. Waits on no server.
    bool SetOutputDevice(const QString& name);
    QString OutputDevice() const;
    // The devices last heard of, in the server's order; serial, when given,
    // changes whenever the list does. The first ask starts listening, so
    // the list may come a moment later. Waits on no server.
    std::vector<TOutputDevice> OutputDevices(uint64_t* serial = nullptr);
    // A device is chosen and is not there, so the sound plays on the
    // default.
    bool OutputDeviceAbsent() const;

    const std::array<int, kBandCount>& EqGains() const { return FEqGains; }
    int ReverbMix() const { return FReverbMix; }

    int State = kStateStopped;
    // Called with the new state whenever the engine sets one.
    std::function<void(int)> OnStateChange;
    // The name the window will play once this track has ended (empty for
    // none). Near the end it is opened and linked so that its sound
    // follows at the exact frame; Play of that name once the track has
    // ended takes it up as it plays.
    std::function<QString()> FollowingName;
    // Ahead of the end by this much the following name is opened: time for
    // a server to answer and a stream to fill its buffer.
    static constexpr int kPrimeAheadMs = 10000;
    // The name primed, and whether its channel is linked; for tests.
    QString PrimedName() const { return FFollower != 0 ? FFollowerName : QString(); }
    // Called when the sound jumps: a track starts, or its position is set.
    std::function<void()> OnJump;

protected:
    snd::SoundLibrary& library() { return FLibrary; }

private:
    bool playUrl(const QString& url, NameKind kind);
    void freeChannel();
    void primeFollowing();
    void dropFollower();
    bool followerBegun();
    bool adoptFollower(const QString& name);
    void settlePrevious();
    void freePrevious();
    void cutPrevious(bool playOn);
    void attachEffects();
    void startLoudness(bool tagged);
    std::shared_ptr<struct TTrackLoudness> openLoudness(uint32_t channel, const QString& name, bool tagged);
    std::shared_ptr<struct TTrackLoudness> probeLoudness(uint32_t channel, const QString& name);
    void regain(uint32_t channel, std::shared_ptr<struct TTrackLoudness>& loudness, bool tagged, const QString& name);
    void setState(int state);
    void jumped();
    void scheduleEndWatch();
    void noteOpen(bool opened);
    void followOpen();
    bool abandonOpen();
    int bytesToMs(int64_t bytes);

    snd::SoundLibrary& FLibrary;
    uint32_t FChannel = 0;
    // The following name's channel, linked to follow FChannel, or 0; and
    // the name it was opened for (kept when that open failed, so it is not
    // tried on every look).
    uint32_t FFollower = 0;
    QString FFollowerName;
    bool FFollowerTried = false;
    std::shared_ptr<struct TTrackLoudness> FFollowerLoudness;
    bool FFollowerTagged = false;
    // The track before, taken over while the end of its sound still
    // played: freed once it has played out.
    uint32_t FPrevious = 0;
    int64_t FLength = 0;           // bytes; negative when the channel has no known length
    bool FOpening = false;         // FChannel opens in the background
    bool FReopenOnResume = false;  // paused while opening: the open was given up
    int FFailedOpens = 0;
    void* FWindow;
    std::array<uint32_t, kBandCount> FEqEffects{};
    const std::array<int, kBandCount> FEqCentres{80, 120, 250, 500, 750, 1000, 2000, 4000, 8000, 16000};
    std::array<float, kFftSize> FSilentFFT{};
    std::array<int, kBandCount> FEqGains{};
    uint32_t FReverbEffect = 0;
    int FReverbMix = -96;
    QString FFileName;
    TrackFormats FTrackFormats = TrackFormats::Described;
    // The tags StreamInfo decoded last, kept so a title is decoded once.
    std::string FTagStation;
    std::string FTagSong;
    TStreamInfo FStreamInfo;
    std::unique_ptr<QTimer> FEndWatch;
    TReplayGain FReplayGain;
    // The channel's tags as its decode thread read them, shared with it;
    // null until they are asked for.
    std::shared_ptr<struct TTrackLoudness> FLoudness;
    bool FTaggedTrack = false;  // the channel is a local file, whose tags may say
};
