/*
 * Turns integer handles into playing sound: a create call opens a source, wraps it in a Channel,
 * and addChannel gives it to both the mixer and FChannels under a new number. Later calls look the
 * channel up by that number, change it, then call refresh so that queued audio is replaced, and
 * updateIdle so that the output rests or wakes. Init must succeed before a create call can return
 * anything but 0, because those calls first check FOutput. FEffects holds raw pointers into the
 * channels' effect chains, so its entries must go or change owner before a channel does. Const
 * queries may also free a channel, so reads and changes alike belong on one control thread.
 */
#include "engine/sound/SoundLibrary.h"

#include <algorithm>

#include "engine/sound/Log.h"
#include "engine/sound/UninterruptibleOpen.h"
#include "engine/sound/bytes/FileStream.h"
#include "engine/sound/decode/CdSource.h"
#include "engine/sound/decode/Decoders.h"
#include "engine/sound/decode/ModuleSource.h"
#include "engine/sound/decode/UrlOpener.h"
#include "engine/sound/effects/ParamEq.h"
#include "engine/sound/effects/Reverb.h"
#include "engine/sound/mix/Mixer.h"
#include "engine/sound/mix/Spectrum.h"
#include "engine/sound/output/DeviceName.h"

namespace snd {

namespace {

// 64 << 20 is 67108864 bytes; MusicLoad gives it to readAll as the limit, because a module is held
// whole in memory.
constexpr int64_t kMaxModuleBytes = 64 << 20;

std::unique_ptr<Output> defaultOutput(Mixer& mixer, uint32_t rate)
{
    return openDeviceOutput(mixer, rate);
}

}  // namespace

// An empty factory selects defaultOutput. The condition is evaluated before the move, so testing
// and moving the same argument in one expression is well defined. No output is made until Init.
SoundLibrary::SoundLibrary(OutputFactory factory)
    : FFactory(factory ? std::move(factory) : OutputFactory(defaultOutput)),
      FMixer(std::make_unique<Mixer>()),
      FUrls(std::make_unique<UrlOpener>()),
      FSpectrum(std::make_unique<Spectrum>())
{
}

SoundLibrary::~SoundLibrary()
{
    Free();
}

// The shared instance is built at the first call, and its destructor runs Free at program exit.
SoundLibrary& SoundLibrary::Default()
{
    static SoundLibrary library;
    return library;
}

// A second Init without Free between them returns false and leaves the running output alone. A
// freq of 0 means OUTPUT_RATE.
bool SoundLibrary::Init(int, uint32_t freq, uint32_t, void*)
{
    if (FOutput)
        return false;
    FOutput = FFactory(*FMixer, freq ? freq : OUTPUT_RATE);
    if (!FOutput)
        return false;
    // A device chosen before Init was only remembered in FDevice, so it is handed over here, ahead
    // of the start.
    if (!FDevice.empty())
        FOutput->setDevice(FDevice);
    // Idle comes before start so that starting needs no device: SdlOutput, for one, opens its
    // device only when it is started and not idle. A device that will not open therefore shows up
    // at the first play, in updateIdle, and not here.
    FOutput->setIdle(true);
    FOutput->start();
    return true;
}

bool SoundLibrary::Start()
{
    return FOutput && FOutput->start();
}

bool SoundLibrary::Stop()
{
    if (!FOutput)
        return false;
    FOutput->stop();
    return true;
}

// The output goes first because it renders from FMixer; once it is destroyed nothing pulls audio
// while the mixer and the maps are emptied. FEffects is cleared before FChannels since its entries
// point into the channels' chains. The device name, the options and the handle counter are kept,
// so a later Init carries on with them.
bool SoundLibrary::Free()
{
    if (!FOutput)
        return false;
    FOutput->stop();
    FOutput.reset();
    FMixer->clear();
    FEffects.clear();
    FChannels.clear();
    return true;
}

// Having no output counts as missing, whereas OutputDeviceAbsent answers false in that case.
bool SoundLibrary::DeviceMissing() const
{
    return !FOutput || FOutput->deviceMissing();
}

// Works before Init too: the name is stored and Init passes it on. An unchanged name returns true
// without touching the output, so a repeated call does not disturb what plays.
bool SoundLibrary::SetOutputDevice(const std::string& name)
{
    if (!name.empty() && !IsOutputDeviceName(name))
        return false;
    if (name == FDevice)
        return true;
    FDevice = name;
    if (FOutput)
        FOutput->setDevice(name);
    return true;
}

OutputDeviceList SoundLibrary::OutputDevices()
{
    return FOutput ? FOutput->devices() : OutputDeviceList{};
}

bool SoundLibrary::OutputDeviceAbsent() const
{
    return FOutput && FOutput->deviceAbsent();
}

// Values out of range are clamped, not refused: a buffer of 5 becomes 10 and one of 9000 becomes
// 5000. Only an unknown option returns false. A channel is given FBufferMs when it is created, so
// a new value reaches the channels created afterwards.
bool SoundLibrary::SetConfig(uint32_t option, uint32_t value)
{
    switch (option) {
    case CONFIG_BUFFER:
        FBufferMs = std::clamp<uint32_t>(value, 10, 5000);
        return true;
    case CONFIG_NET_TIMEOUT:
        FNet.connectMs = int(std::clamp<uint32_t>(value, 100, 60000));
        return true;
    case CONFIG_NET_STALL:
        FNet.stallMs = int(std::clamp<uint32_t>(value, 100, 600000));
        return true;
    default:
        return false;
    }
}

// Returns the clamped value, which may differ from the one that was set. An unknown option gives
// 0; the clamps keep the values set through SetConfig above that.
uint32_t SoundLibrary::GetConfig(uint32_t option) const
{
    switch (option) {
    case CONFIG_BUFFER:
        return FBufferMs;
    case CONFIG_NET_TIMEOUT:
        return uint32_t(FNet.connectMs);
    case CONFIG_NET_STALL:
        return uint32_t(FNet.stallMs);
    default:
        return 0;
    }
}

bool SoundLibrary::SetConfigString(uint32_t option, const std::string& value)
{
    if (option == CONFIG_NET_CAFILE)
        FNet.caFile = value;
    else if (option == CONFIG_CD_DEVICE)
        FCdDevice = value;
    else
        return false;
    return true;
}

std::string SoundLibrary::GetConfigString(uint32_t option) const
{
    if (option == CONFIG_NET_CAFILE)
        return FNet.caFile;
    if (option == CONFIG_CD_DEVICE)
        return FCdDevice;
    return {};
}

uint32_t SoundLibrary::GetVolume() const
{
    return FMixer->volume();
}

// Above 100 is refused here, while ChannelSetAttributes lowers a channel's volume to 100.
bool SoundLibrary::SetVolume(uint32_t volume)
{
    if (volume > 100)
        return false;
    FMixer->setVolume(volume);
    refresh(Change::Gain);
    return true;
}

// The fade is placed on the mixer's frame count, measured from what is heard now and not from what
// is already rendered. With 100000 frames rendered and a latency of 8192, heard is 91808; leftMs
// 2000 is 88200 frames, so the fade ends at frame 180008, and lengthMs 500 makes it 22050 frames
// long.
bool SoundLibrary::SetFade(uint32_t leftMs, uint32_t lengthMs)
{
    const int64_t heard = std::max<int64_t>(0, FMixer->renderedFrames() - latency());
    const auto frames = [](uint32_t ms) { return int64_t(ms) * OUTPUT_RATE / 1000; };
    const FadeOut& fade = FMixer->fade();
    // Clearing a fade that is not set returns early, which spares the output a needless refresh.
    if (lengthMs == 0 && fade.length() == 0)
        return true;
    FMixer->fade().set(heard + frames(leftMs), frames(lengthMs));
    refresh(Change::Mix);
    return true;
}

// The inverse of SetFade: 88200 frames before the end give 88200 * 1000 / 44100 = 2000 ms. The
// product is taken first to keep the fraction of a second. A fade that is over gives 0, and -1
// means that none is set.
int64_t SoundLibrary::GetFadeLeft() const
{
    const FadeOut& fade = FMixer->fade();
    if (fade.length() == 0)
        return -1;
    const int64_t heard = FMixer->renderedFrames() - latency();
    return std::max<int64_t>(0, fade.end() - heard) * 1000 / OUTPUT_RATE;
}

// Before adding, sweeps out auto-free channels that have ended, so that streams whose handles
// nobody asks about again do not pile up.
uint32_t SoundLibrary::addChannel(std::unique_ptr<Channel> channel, uint32_t)
{
    for (auto it = FChannels.begin(); it != FChannels.end();) {
        // The next iterator is taken first because eraseChannel invalidates this one; erasing from
        // a map leaves the others valid.
        auto next = std::next(it);
        if (it->second->autoFree() && it->second->ended())
            eraseChannel(it);
        it = next;
    }
    // Channels and effects draw from the same counter, so a channel's handle is not handed out
    // again as an effect's.
    const uint32_t handle = FNextHandle++;
    auto shared = std::shared_ptr<Channel>(std::move(channel));
    FMixer->add(shared);
    FChannels.emplace(handle, std::move(shared));
    return handle;
}

uint32_t SoundLibrary::StreamCreateFile(const std::string& path, uint64_t, uint64_t, uint32_t flags)
{
    if (!FOutput)
        return 0;
    auto source = openDecoder(FileStream::open(path), Formats::Any);
    if (!source)
        return 0;
    return addChannel(std::make_unique<Channel>(std::move(source), FBufferMs, false, flags & STREAM_AUTOFREE), flags);
}

// The open runs on the channel's decode thread with an opener of its own,
// so nothing of it is shared with the control thread's opens.
uint32_t SoundLibrary::openInBackground(const std::string& url, Formats formats, bool orModule, uint32_t flags)
{
    // This is the one failure the caller sees at once; anything later is found through
    // ChannelOpenState.
    if (!Download::isAddress(url))
        return 0;
    // Everything is captured by value, because the opener runs after this call has returned. The
    // copy of FNet also fixes the timeouts and the certificate file as they are now, whatever
    // SetConfig changes meanwhile.
    SourceOpener opener = [url, formats, orModule, net = FNet](OpenCancel& cancel) {
        UrlOpener urls;
        OpenedSource opened{urls.openStream(url, formats, net, &cancel), false};
        // The module attempt is a second open of the same address, made only when the stream
        // decoders refused it; a cancelled open skips it so that freeing the channel need not wait
        // for it.
        if (!opened.source && orModule && !cancel.cancelled()) {
            opened.source = urls.openModule(url, net, &cancel);
            opened.music = opened.source != nullptr;
        }
        return opened;
    };
    return addChannel(std::make_unique<Channel>(std::move(opener), FBufferMs, flags & STREAM_AUTOFREE), flags);
}

uint32_t SoundLibrary::WMA_StreamCreateFile(const std::string& path, uint64_t, uint64_t, uint32_t flags)
{
    if (!FOutput)
        return 0;
    // With STREAM_ASYNC a local path is refused, since openInBackground takes addresses only.
    if (flags & STREAM_ASYNC)
        return openInBackground(path, Formats::WmaOnly, false, flags);
    std::unique_ptr<Source> source;
    if (Download::isAddress(path))
        source = FUrls->openStream(path, Formats::WmaOnly, FNet);
    else
        source = openDecoder(FileStream::open(path), Formats::WmaOnly);
    if (!source)
        return 0;
    return addChannel(std::make_unique<Channel>(std::move(source), FBufferMs, false, flags & STREAM_AUTOFREE), flags);
}

uint32_t SoundLibrary::MusicLoad(const std::string& path, uint64_t, uint64_t, uint32_t flags, uint32_t)
{
    if (!FOutput)
        return 0;
    std::unique_ptr<Source> source;
    if (Download::isAddress(path)) {
        source = FUrls->openModule(path, FNet);
    } else {
        auto file = FileStream::open(path);
        if (!file)
            return 0;
        // Only what may be a module is read whole: a large file of anything
        // else is refused at its first bytes.
        std::string bytes(ModuleSource::probeSize(), '\0');
        // A failed read may give a negative count; it is taken as 0, so the probe then sees an
        // empty string.
        const int got = file->read(reinterpret_cast<uint8_t*>(bytes.data()), int(bytes.size()));
        bytes.resize(size_t(std::max(got, 0)));
        if (!ModuleSource::mayBeModule(bytes, file->size()) || !file->readAll(bytes, kMaxModuleBytes))
            return 0;
        source = ModuleSource::open(bytes);
    }
    if (!source)
        return 0;
    // The true marks the channel as music, which is what freeChannel compares: MusicFree takes it
    // and StreamFree does not.
    return addChannel(std::make_unique<Channel>(std::move(source), FBufferMs, true, flags & STREAM_AUTOFREE), flags);
}

uint32_t SoundLibrary::StreamCreateURL(const std::string& url, uint64_t, uint32_t flags)
{
    if (!FOutput)
        return 0;
    if (flags & STREAM_ASYNC)
        return openInBackground(url, Formats::Any, true, flags);
    auto source = FUrls->openStream(url, Formats::Any, FNet);
    if (!source)
        return 0;
    return addChannel(std::make_unique<Channel>(std::move(source), FBufferMs, false, flags & STREAM_AUTOFREE), flags);
}

uint32_t SoundLibrary::CD_StreamCreateFile(const std::string& path, uint32_t flags)
{
    if (!FOutput)
        return 0;
    auto source = CdSource::open(path, FCdDevice);
    if (!source)
        return 0;
    return addChannel(std::make_unique<Channel>(std::move(source), FBufferMs, false, flags & STREAM_AUTOFREE), flags);
}

uint32_t SoundLibrary::CD_StreamCreate(const std::string& drive, int track, uint32_t flags)
{
    if (!FOutput)
        return 0;
    // The drive named in the call wins over CONFIG_CD_DEVICE. The choice is copied, so changing
    // the option later does not affect an open under way.
    const std::string device = drive.empty() ? FCdDevice : drive;
    if (flags & STREAM_ASYNC) {
        // Freeing the channel gives the open up at once: the drive library
        // cannot be interrupted.
        SourceOpener opener = [device, track](OpenCancel& cancel) {
            // The inner lambda has its own copies of device and track, because the drive call can
            // go on after the open was given up and the outer opener is gone.
            return OpenedSource{
                openUninterruptible<Source>(cancel, [device, track] { return CdSource::openTrack(device, track); }),
                false};
        };
        return addChannel(std::make_unique<Channel>(std::move(opener), FBufferMs, flags & STREAM_AUTOFREE), flags);
    }
    auto source = CdSource::openTrack(device, track);
    if (!source)
        return 0;
    return addChannel(std::make_unique<Channel>(std::move(source), FBufferMs, false, flags & STREAM_AUTOFREE), flags);
}

// An auto-free channel that has ended is erased at this lookup, so its handle behaves as an
// unknown one from then on. The returned shared_ptr keeps the channel alive for the caller's use.
// Any call to find may change FChannels and FEffects, so iterators to the looked-up channel or its
// effects must not be relied on across it.
std::shared_ptr<Channel> SoundLibrary::find(uint32_t handle) const
{
    auto it = FChannels.find(handle);
    if (it == FChannels.end())
        return nullptr;
    if (it->second->autoFree() && it->second->ended()) {
        eraseChannel(it);
        return nullptr;
    }
    return it->second;
}

// The one way a single channel leaves the library. The iterator must be valid and is dead
// afterwards, and callers that hold a shared_ptr should drop it first if the channel is to be
// destroyed here.
void SoundLibrary::eraseChannel(std::map<uint32_t, std::shared_ptr<Channel>>::iterator it) const
{
    Channel& gone = *it->second;
    const uint32_t handle = it->first;
    // No link names it once a render can no longer see it: the links go
    // before it leaves the mixer, which waits for the render that runs.
    detach(gone);
    // A channel waiting for this one would wait for good, so it is released and stays as an
    // ordinary stopped channel.
    if (Channel* follower = gone.follower()) {
        gone.setFollower(nullptr);
        follower->leaveLeader();
    }
    // Read before the removal: only a channel that was playing is part of the queued audio, so
    // others need no refresh.
    const bool playing = gone.activity() == Activity::Playing;
    FMixer->remove(&gone);
    if (playing)
        refresh(Change::Mix);
    // Effects shared with a channel that followed it (or that it followed)
    // stay, now that channel's.
    uint32_t heir = 0;
    // Suppose channel 5 owns effect 6 and channel 7 follows it through the same chain. Freeing 5
    // makes 7 the owner, so effect 6 keeps answering FXSetParameters and can now be removed
    // through 7. With no heir the entries are erased, since their pointers would outlive the
    // chain.
    for (const auto& [other, channel] : FChannels) {
        if (other != handle && channel->sharesEffectsWith(gone)) {
            heir = other;
            break;
        }
    }
    for (auto e = FEffects.begin(); e != FEffects.end();) {
        if (e->second.channel != handle) {
            ++e;
        } else if (heir != 0) {
            e->second.channel = heir;
            ++e;
        } else {
            e = FEffects.erase(e);
        }
    }
    FChannels.erase(it);  // joins the decode thread
}

// The channel follows no other any more, and none waits for it to be led.
void SoundLibrary::detach(Channel& channel) const
{
    // Only links that lead to this channel are cut. Its own follower, if it has one, stays linked,
    // which is why eraseChannel handles that side itself.
    for (const auto& entry : FChannels) {
        if (entry.second->follower() == &channel)
            entry.second->setFollower(nullptr);
    }
    channel.leaveLeader();
}

// Links next to start where handle ends. A next of 0 cuts the link, and then true means that there
// was a follower and that leaveLeader accepted; false can mean that it had already gone on.
bool SoundLibrary::ChannelSetFollower(uint32_t handle, uint32_t next)
{
    auto leader = find(handle);
    if (!leader)
        return false;
    if (next == 0) {
        Channel* follower = leader->follower();
        leader->setFollower(nullptr);
        return follower && follower->leaveLeader();
    }
    auto follower = find(next);
    // The leader must have no follower yet, so an old link has to be cut first. The follower must
    // be stopped, not at its end, not waiting for another leader and without a follower of its
    // own.
    if (!follower || follower == leader || leader->follower() || follower->follower() || follower->waitsToFollow()
        || follower->activity() != Activity::Stopped || follower->ended())
        return false;
    // Its own effects go: it plays through the leader's.
    std::erase_if(FEffects, [next](const auto& e) { return e.second.channel == next; });
    // The order matters: the follower's FEffects entries went above, before their chain is
    // replaced, and the link is set last, so that a render which sees it finds a follower that
    // already shares the effects and waits.
    follower->takeEffectsOf(*leader);
    follower->awaitLeader();
    leader->setFollower(follower.get());
    return true;
}

bool SoundLibrary::ChannelWaitsToFollow(uint32_t handle) const
{
    auto channel = find(handle);
    return channel && channel->waitsToFollow();
}

// Looks in the map directly instead of through find, so an auto-free channel that has already
// ended can still be freed with a true result. A handle of the wrong kind is refused.
bool SoundLibrary::freeChannel(uint32_t handle, bool music)
{
    auto it = FChannels.find(handle);
    // Still opening, it may become either: both calls free it.
    if (it == FChannels.end() || (it->second->isMusic() != music && it->second->openState() != OpenState::Opening))
        return false;
    eraseChannel(it);
    updateIdle();
    return true;
}

// What the output queued gives way to the sound as it now is.
void SoundLibrary::refresh(Change change) const
{
    if (FOutput)
        FOutput->refresh(change);
}

// The output rests while no channel plays; the first to play wakes it.
void SoundLibrary::updateIdle()
{
    if (!FOutput)
        return;
    // A stalled channel counts as playing: the output must keep running for it to resume when data
    // comes.
    const bool playing = std::any_of(FChannels.begin(), FChannels.end(), [](const auto& c) {
        const Activity a = c.second->activity();
        return a == Activity::Playing || a == Activity::Stalled;
    });
    if (!FOutput->setIdle(!playing)) {
        // The device went away: tracks still advance and end on a null output.
        writeLog(LogRoom::Output, LogLevel::Warning, "no sound device opened: the sound goes nowhere");
        // The replacement lasts until Free and a new Init; later plays do not try the device
        // again. The old output is stopped before the new one starts, so the two do not both pull
        // from the mixer.
        FOutput->stop();
        FOutput = std::make_unique<NullOutput>(*FMixer);
        FOutput->start();
    }
}

bool SoundLibrary::StreamFree(uint32_t handle)
{
    return freeChannel(handle, false);
}

bool SoundLibrary::MusicFree(uint32_t handle)
{
    return freeChannel(handle, true);
}

// Playing a channel by hand first takes it out of any queue, so that its former leader does not
// start it again at its end. updateIdle comes last because it reads the activity that play has
// just changed.
bool SoundLibrary::ChannelPlay(uint32_t handle, bool restart)
{
    auto channel = find(handle);
    if (!channel)
        return false;
    detach(*channel);
    channel->play(restart);
    refresh(Change::Start);
    updateIdle();
    return true;
}

// The link to a leader is cut even when the call then returns false, so pausing a channel that
// waits its turn keeps it from starting. Otherwise only a playing channel can be paused.
bool SoundLibrary::ChannelPause(uint32_t handle)
{
    auto channel = find(handle);
    if (channel)
        detach(*channel);
    if (!channel || channel->activity() != Activity::Playing)
        return false;
    // The latency tells the channel how many rendered frames are still unheard, so it can work
    // from what the listener hears.
    channel->pause(latency());
    refresh(Change::Mix);
    updateIdle();
    return true;
}

bool SoundLibrary::ChannelStop(uint32_t handle)
{
    auto channel = find(handle);
    if (!channel)
        return false;
    detach(*channel);
    const bool playing = channel->activity() == Activity::Playing;
    channel->stop(latency());
    if (playing)
        refresh(Change::Mix);
    // An auto-free channel is gone after a stop. The local reference is dropped first, so that
    // eraseChannel does not leave the channel alive through it. The map lookup is made directly,
    // because find would itself erase a channel that counts as ended.
    if (channel->autoFree()) {
        channel.reset();
        eraseChannel(FChannels.find(handle));
    }
    updateIdle();
    return true;
}

// Bypasses find, so asking for the state does not free a channel whose open failed. An unknown
// handle also reads as Failed, so a caller polling an asynchronous open gets the same answer if
// the channel has been freed meanwhile.
OpenState SoundLibrary::ChannelOpenState(uint32_t handle) const
{
    auto it = FChannels.find(handle);
    return it == FChannels.end() ? OpenState::Failed : it->second->openState();
}

Activity SoundLibrary::ChannelIsActive(uint32_t handle) const
{
    auto channel = find(handle);
    if (!channel)
        return Activity::Stopped;
    const Activity activity = channel->activity();
    // Playing with an empty buffer is reported as Stalled, while updateIdle looks at the channel's
    // own activity.
    return activity == Activity::Playing && channel->buffering() ? Activity::Stalled : activity;
}

int SoundLibrary::latency() const
{
    return FOutput ? FOutput->latencyFrames() : 0;
}

// Positions and lengths cross this interface in bytes of the channel's own format. At 4 bytes a
// frame, 44100 frames are 176400 bytes. -1 stands for a bad handle or a length that is not known.
int64_t SoundLibrary::ChannelGetLength(uint32_t handle) const
{
    auto channel = find(handle);
    if (!channel || channel->lengthFrames() < 0)
        return -1;
    return channel->lengthFrames() * channel->blockAlign();
}

int64_t SoundLibrary::ChannelGetPosition(uint32_t handle) const
{
    auto channel = find(handle);
    if (!channel)
        return -1;
    return channel->positionFrames(latency()) * channel->blockAlign();
}

bool SoundLibrary::ChannelSetPosition(uint32_t handle, uint64_t bytes)
{
    auto channel = find(handle);
    if (!channel)
        return false;
    // A byte offset inside a frame is rounded down: at 4 bytes a frame, 176403 becomes frame
    // 44100.
    const int64_t frame = int64_t(bytes / uint64_t(channel->blockAlign()));
    const int64_t length = channel->lengthFrames();
    // Seeking waits until the source is open. The exact end is allowed, and a length below 0 is
    // unknown, so no upper bound is checked then.
    if (channel->openState() != OpenState::Open || bytes > uint64_t(INT64_MAX) || (length >= 0 && frame > length))
        return false;
    channel->setPosition(frame);
    if (channel->activity() == Activity::Playing)
        refresh(Change::Start);
    return true;
}

float SoundLibrary::ChannelBytes2Seconds(uint32_t handle, int64_t bytes) const
{
    auto channel = find(handle);
    if (!channel || bytes < 0)
        return -1.0f;
    // With 44100 Hz and 4 bytes a frame, 176400 bytes give 1.0.
    return float(double(bytes) / (double(channel->sampleRate()) * channel->blockAlign()));
}

int64_t SoundLibrary::ChannelSeconds2Bytes(uint32_t handle, float seconds) const
{
    auto channel = find(handle);
    // Written as a negation so that NaN is refused along with negative values.
    if (!channel || !(seconds >= 0.0f))
        return -1;
    // Truncates to whole frames before multiplying, so the result lies on a frame boundary: 0.5 s
    // at 44100 Hz is 22050 frames, or 88200 bytes.
    return int64_t(double(seconds) * channel->sampleRate()) * channel->blockAlign();
}

uint32_t SoundLibrary::ChannelSetFX(uint32_t handle, int type, int priority)
{
    auto channel = find(handle);
    if (!channel)
        return 0;
    std::unique_ptr<Effect> effect;
    if (type == FX_PARAMEQ)
        effect = std::make_unique<ParamEq>();
    else if (type == FX_REVERB)
        effect = std::make_unique<Reverb>();
    else
        return 0;
    EffectChain& chain = channel->effects();
    // The chain owns the effect from here on; FEffects keeps only the raw pointer, with the type
    // that findFx checks before useFx casts it.
    Effect* raw = chain.add(std::move(effect), priority);
    const uint32_t fx = FNextHandle++;
    FEffects.emplace(fx, FxRef{handle, &chain, raw, type});
    return fx;
}

bool SoundLibrary::ChannelRemoveFX(uint32_t handle, uint32_t fx)
{
    auto it = FEffects.find(fx);
    auto channel = find(handle);
    // Only the owning channel's handle will do. A follower that shares the chain is refused until
    // eraseChannel makes it the owner.
    if (it == FEffects.end() || !channel || it->second.channel != handle)
        return false;
    channel->effects().remove(it->second.effect);
    FEffects.erase(it);
    return true;
}

const SoundLibrary::FxRef* SoundLibrary::findFx(uint32_t fx, int type) const
{
    auto it = FEffects.find(fx);
    // A handle of the other effect type gives null, as an unknown one does; the static_cast in
    // useFx depends on this check.
    return it == FEffects.end() || it->second.type != type ? nullptr : &it->second;
}

// Runs use on effect fx, when it is one of type Fx, between two blocks of
// the audio thread.
template <class Fx, class Use>
bool SoundLibrary::useFx(uint32_t fx, int type, Use use) const
{
    const FxRef* ref = findFx(fx, type);
    if (!ref)
        return false;
    ref->chain->change([&] { use(*static_cast<Fx*>(ref->effect)); });
    return true;
}

bool SoundLibrary::FXGetParameters(uint32_t fx, ParamEqParams& params) const
{
    // The parameters are copied out inside the chain's change, so they are not read while a block
    // is being processed. On false, params is left as the caller had it.
    return useFx<const ParamEq>(fx, FX_PARAMEQ, [&](const ParamEq& eq) { params = eq.params(); });
}

bool SoundLibrary::FXGetParameters(uint32_t fx, ReverbParams& params) const
{
    return useFx<const Reverb>(fx, FX_REVERB, [&](const Reverb& reverb) { params = reverb.params(); });
}

bool SoundLibrary::FXSetParameters(uint32_t fx, const ParamEqParams& params)
{
    return useFx<ParamEq>(fx, FX_PARAMEQ, [&](ParamEq& eq) { eq.setParams(params); });
}

bool SoundLibrary::FXSetParameters(uint32_t fx, const ReverbParams& params)
{
    return useFx<Reverb>(fx, FX_REVERB, [&](Reverb& reverb) { reverb.setParams(params); });
}

// Each value can be left alone by passing one outside its range: a volume of -1 and a pan of -101
// change nothing, and the call still returns true. A volume above 100 becomes 100, but a pan
// beyond 100 is ignored, not clamped.
bool SoundLibrary::ChannelSetAttributes(uint32_t handle, int, int volume, int pan)
{
    auto channel = find(handle);
    if (!channel)
        return false;
    if (volume >= 0)
        channel->setVolume(std::min(volume, 100));
    if (pan >= -100 && pan <= 100)
        channel->setPan(pan);
    return true;
}

bool SoundLibrary::ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value)
{
    auto channel = find(handle);
    if (!channel || attrib != ATTRIB_LOUDNESS)
        return false;
    channel->setLoudnessGain(value);
    // What the output queued is made again with the gain, gliding from
    // what was heard.
    if (channel->activity() == Activity::Playing)
        refresh(Change::Start);
    return true;
}

bool SoundLibrary::ChannelSetGainProbe(uint32_t handle, GainProbe probe)
{
    auto channel = find(handle);
    if (!channel)
        return false;
    channel->setGainProbe(std::move(probe));
    return true;
}

uint32_t SoundLibrary::ChannelGetLevel(uint32_t handle) const
{
    auto channel = find(handle);
    if (!channel || channel->activity() != Activity::Playing)
        return 0;
    return channel->level(latency());
}

// Computes the spectrum of the 1024 stereo frames that end at what is heard. buffer must have room
// for 513 floats. The result counts the bytes of samples analysed, 1024 * 2 * 4 = 8192, not the
// bytes written to buffer.
int32_t SoundLibrary::ChannelGetData(uint32_t handle, float* buffer, uint32_t flags) const
{
    auto channel = find(handle);
    if (!channel || flags != DATA_FFT1024 || !buffer)
        return -1;
    float recent[1024 * 2];
    channel->recentFrames(recent, latency());
    FSpectrum->compute(recent, buffer);
    return int32_t(sizeof recent);
}

int64_t SoundLibrary::StreamGetFilePosition(uint32_t handle, uint32_t mode) const
{
    auto channel = find(handle);
    if (!channel)
        return -1;
    return channel->filePosition(mode);
}

bool SoundLibrary::ChannelGetTags(uint32_t handle, StreamTags& tags) const
{
    // Cleared first, so a false result does not leave the tags of an earlier stream behind.
    tags = {};
    auto channel = find(handle);
    return channel && channel->tags(tags);
}

}  // namespace snd
