#pragma once
// The sound library: output device, channels (file streams, tracker modules,
// WMA, CD tracks, internet streams), per-channel effects, levels and spectrum.
// Plain C++, no Qt. Every call is made from one control thread (the GUI
// thread); decoding and output run on threads of the library's own.
// Handles are never reused, so a freed handle cannot name a new channel;
// 0 means failure.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/sound/SoundConstants.h"
#include "engine/sound/bytes/Download.h"
#include "engine/sound/decode/Decoders.h"
#include "engine/sound/effects/Effect.h"
#include "engine/sound/mix/Channel.h"
#include "engine/sound/output/Output.h"

namespace snd {

class Mixer;
class Spectrum;
class UrlOpener;

class SoundLibrary {
public:
    explicit SoundLibrary(OutputFactory factory = {});
    ~SoundLibrary();
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    // The library every engine uses unless it is given its own.
    static SoundLibrary& Default();

    // Device.
    bool Init(int device, uint32_t freq, uint32_t flags, void* window);
    bool Start();
    bool Stop();
    bool Free();
    bool SetConfig(uint32_t option, uint32_t value);
    uint32_t GetConfig(uint32_t option) const;
    bool SetConfigString(uint32_t option, const std::string& value);
    std::string GetConfigString(uint32_t option) const;
    uint32_t GetVolume() const;
    bool SetVolume(uint32_t volume);
    // A fade of the whole output to silence, a gain of its own ahead of the
    // master volume, which it leaves as it is: from the sound heard next,
    // silence comes after leftMs of sound, and over the last lengthMs
    // before it the gain follows fadeGain (effects/FadeOut.h). Whatever
    // plays meanwhile fades, track after track; the silence holds until the
    // fade is set again. A lengthMs of 0 ends the fade. Heard at once.
    bool SetFade(uint32_t leftMs, uint32_t lengthMs);
    // Ms of sound until the fade's silence, as heard now (0 once silent);
    // -1 with no fade.
    int64_t GetFadeLeft() const;

    // Opening and freeing channels. Addresses (http, https, ftp) given to
    // StreamCreateURL, MusicLoad or WMA_StreamCreateFile are downloaded; the
    // call waits at most CONFIG_NET_TIMEOUT for the first bytes, or not at
    // all with STREAM_ASYNC.
    uint32_t StreamCreateFile(const std::string& path, uint64_t offset, uint64_t length, uint32_t flags);
    uint32_t MusicLoad(const std::string& path, uint64_t offset, uint64_t length, uint32_t flags, uint32_t freq);
    uint32_t StreamCreateURL(const std::string& url, uint64_t offset, uint32_t flags);
    uint32_t WMA_StreamCreateFile(const std::string& path, uint64_t offset, uint64_t length, uint32_t flags);
    uint32_t CD_StreamCreateFile(const std::string& path, uint32_t flags);
    // Track `track` of the disc in drive (a device or image; empty for
    // CONFIG_CD_DEVICE). With STREAM_ASYNC the drive is opened in the
    // background, as an address is: a drive may take seconds to spin up,
    // and freeing the channel meanwhile does not wait for it.
    uint32_t CD_StreamCreate(const std::string& drive, int track, uint32_t flags);
    bool StreamFree(uint32_t handle);
    bool MusicFree(uint32_t handle);

    // Transport.
    bool ChannelPlay(uint32_t handle, bool restart);
    bool ChannelPause(uint32_t handle);
    bool ChannelStop(uint32_t handle);
    Activity ChannelIsActive(uint32_t handle) const;
    // Whether a STREAM_ASYNC channel has opened yet; Open for any other
    // channel, Failed for a handle that names none.
    OpenState ChannelOpenState(uint32_t handle) const;

    // Gapless succession: follower (opened, stopped, never played) begins
    // at the frame after handle's sound ends, with nothing missing, repeated
    // or overlapped, and through handle's effects, which run on across the
    // seam and from then on are the follower's as well (their handles stay
    // good once handle is freed). Until then the follower decodes ahead,
    // silent; played, paused or stopped by hand, it follows no more. A
    // follower that failed to open is not begun. follower 0 takes the link
    // back: true when the follower had not yet begun. False for bad
    // handles, a channel already followed or a follower that cannot follow.
    bool ChannelSetFollower(uint32_t handle, uint32_t follower);
    // Whether a follower waits for the end of the channel it follows.
    bool ChannelWaitsToFollow(uint32_t handle) const;

    // Lengths and positions in the channel's bytes (source rate x channels x 2);
    // -1 when the handle is bad or the length is not known.
    int64_t ChannelGetLength(uint32_t handle) const;
    int64_t ChannelGetPosition(uint32_t handle) const;
    bool ChannelSetPosition(uint32_t handle, uint64_t bytes);
    float ChannelBytes2Seconds(uint32_t handle, int64_t bytes) const;    // negative for a bad handle
    int64_t ChannelSeconds2Bytes(uint32_t handle, float seconds) const;  // -1 for a bad handle

    // Effects and attributes.
    uint32_t ChannelSetFX(uint32_t handle, int type, int priority);
    bool ChannelRemoveFX(uint32_t handle, uint32_t fx);
    bool FXGetParameters(uint32_t fx, ParamEqParams& params) const;
    bool FXGetParameters(uint32_t fx, ReverbParams& params) const;
    bool FXSetParameters(uint32_t fx, const ParamEqParams& params);
    bool FXSetParameters(uint32_t fx, const ReverbParams& params);
    // freq and volume (0..100) of -1 are kept; pan -100 (left) .. 100 (right).
    bool ChannelSetAttributes(uint32_t handle, int freq, int volume, int pan);
    // One attribute (ATTRIB_*); a NaN value is ignored. A change to what is
    // playing is heard at once.
    bool ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value);
    // probe runs once on the channel's decode thread and gives its loudness
    // gain in dB (NaN for none); it may read the disk, and a free waits for
    // it. Set before the channel first plays, the channel's sound waits for
    // it (silent, not moving), so its first sound already has that gain; a
    // gain set by ChannelSetAttribute meanwhile wins over the probe's.
    bool ChannelSetGainProbe(uint32_t handle, GainProbe probe);

    // Measurements of what is being heard.
    uint32_t ChannelGetLevel(uint32_t handle) const;  // left low 16 bits, right high 16
    int32_t ChannelGetData(uint32_t handle, float* buffer, uint32_t flags) const;
    int64_t StreamGetFilePosition(uint32_t handle, uint32_t mode) const;
    // What an internet stream says about itself now: the station's name and
    // the song playing (in-stream titles, Ogg comments). False, tags left
    // empty, for a channel that says nothing and for a bad handle.
    bool ChannelGetTags(uint32_t handle, StreamTags& tags) const;

    // Nothing takes the sound: the sound server went away (the output
    // looks for it again, and plays on it once it answers) or no device
    // opened. Tracks still go on and end in real time.
    bool DeviceMissing() const;

    // The output device, by a name from OutputDevices; empty for the
    // system's default, followed as it changes. A device that is not there
    // (unplugged) is played around on the default until it comes back.
    // False, and nothing changed, for a name no device could have
    // (IsOutputDeviceName). Waits on no server, here or later.
    bool SetOutputDevice(const std::string& name);
    const std::string& GetOutputDevice() const { return FDevice; }
    // The devices last heard of (at most kMaxOutputDevices); the first call
    // starts listening for them, so the list may come a moment later, its
    // serial changed. Waits on no server.
    OutputDeviceList OutputDevices();
    // A device is chosen and is not there: the sound plays on the default.
    bool OutputDeviceAbsent() const;

    // The running output, for tests that pull frames from a manual one.
    Output* output() const { return FOutput.get(); }

private:
    uint32_t addChannel(std::unique_ptr<Channel> channel, uint32_t flags);
    uint32_t openInBackground(const std::string& url, Formats formats, bool orModule, uint32_t flags);
    bool freeChannel(uint32_t handle, bool music);
    void eraseChannel(std::map<uint32_t, std::shared_ptr<Channel>>::iterator it) const;
    void detach(Channel& channel) const;
    std::shared_ptr<Channel> find(uint32_t handle) const;
    struct FxRef {
        uint32_t channel;
        EffectChain* chain;  // the channel's, which outlives the reference
        Effect* effect;
        int type;
    };
    const FxRef* findFx(uint32_t fx, int type) const;
    template <class Fx, class Use>
    bool useFx(uint32_t fx, int type, Use use) const;
    int latency() const;
    void refresh(Change change) const;
    void updateIdle();

    OutputFactory FFactory;
    std::unique_ptr<Mixer> FMixer;
    std::unique_ptr<Output> FOutput;
    std::string FDevice;  // chosen, kept across Free and Init
    uint32_t FBufferMs = 500;
    NetOptions FNet;
    std::string FCdDevice;
    std::unique_ptr<UrlOpener> FUrls;
    uint32_t FNextHandle = 1;
    // Mutable: an AUTOFREE channel that played to its end is freed on the
    // next look, by whichever call looks.
    mutable std::map<uint32_t, std::shared_ptr<Channel>> FChannels;
    mutable std::map<uint32_t, FxRef> FEffects;
    std::unique_ptr<Spectrum> FSpectrum;  // control thread only
};

}  // namespace snd
