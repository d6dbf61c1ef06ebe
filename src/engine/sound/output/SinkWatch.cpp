/*
 * Follows the sound server's sinks from a PulseAudio loop thread and publishes them, with the
 * default sink and whether the chosen one exists, under FLock. Other threads reach the loop only
 * by writing to FWakeFd; the first wake connects, and a ready context subscribes and reads. Events
 * arm a short timer, the timer starts a read, and listRead() publishes the result and tells the
 * listener if the route changed. A lost connection clears what was published and arms a retry,
 * which connects afresh.
 */
#include "engine/sound/output/SinkWatch.h"

#include <pulse/rtclock.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "engine/sound/Log.h"
#include "engine/sound/output/DeviceName.h"
#include "engine/sound/output/PulseLoop.h"

namespace snd {

namespace {

// A burst of events (a dock plugged in, a thousand sinks loaded by a
// script) is read once it has settled this long.
constexpr pa_usec_t kSettle = 30'000;
constexpr pa_usec_t kRetry = 1'000'000;
// A description is shown in a menu: longer ones are cut, at a character.
constexpr size_t kMaxDescription = 256;

std::string shownDescription(const char* description, const std::string& name)
{
    std::string text = description ? description : "";
    if (text.size() > kMaxDescription) {
        size_t cut = kMaxDescription;
        // Steps back over UTF-8 continuation bytes so that no character is split. With a
        // three-byte character at bytes 255 to 257, text[256] is a continuation byte, cut becomes
        // 255, and the whole character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
            --cut;
        text.resize(cut);
    }
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return text.find_first_not_of(' ') == std::string::npos ? name : text;
}

}  // namespace

SinkWatch::~SinkWatch()
{
    setListener({});
    if (!FLoop)
        return;
    // Stopping waits for the loop's thread to end, so the context can be taken down here without
    // racing its callbacks. The descriptor is closed last, once the loop that polls it is gone.
    pa_threaded_mainloop_stop(FLoop);
    if (FContext) {
        pa_context_set_state_callback(FContext, nullptr, nullptr);
        pa_context_set_subscribe_callback(FContext, nullptr, nullptr);
        pa_context_disconnect(FContext);
        pa_context_unref(FContext);
    }
    pa_threaded_mainloop_free(FLoop);
    close(FWakeFd);
}

void SinkWatch::choose(const std::string& name)
{
    Held held(FLock);
    FChosen = name;
    if (!name.empty())
        start(held);
    // With a whole list, presence() can answer for a new name from FSinks alone. Only when sinks
    // were left out, and the name is neither kept nor the one last looked for, does it take
    // another read.
    if (FStarted && FHeard && name != FSeenFor && std::find_if(FSinks.begin(), FSinks.end(), [&](const auto& sink) {
                                                      return sink.name == name;
                                                  }) == FSinks.end()
        && !FWhole)
        wake();  // beyond the kept ones: read again to know
    if (FListener)
        FListener();
}

OutputDeviceList SinkWatch::devices()
{
    Held held(FLock);
    start(held);
    return {FSerial, FHeard, FSinks};
}

SinkWatch::Presence SinkWatch::presence() const
{
    if (FChosen.empty() || !FHeard)
        return Presence::Unknown;
    // The last read looked for this name among all sinks, including those past the limit, so its
    // answer comes before a search of the kept ones. For another name, a miss proves absence only
    // if the list is whole.
    if (FChosen == FSeenFor)
        return FChosenSeen ? Presence::Present : Presence::Absent;
    if (std::any_of(FSinks.begin(), FSinks.end(), [&](const auto& sink) { return sink.name == FChosen; }))
        return Presence::Present;
    return FWhole ? Presence::Absent : Presence::Unknown;
}

bool SinkWatch::chosenAbsent() const
{
    Held held(FLock);
    return presence() == Presence::Absent;
}

SinkWatch::Route SinkWatch::route() const
{
    Held held(FLock);
    return {FChosen, presence(), FDefault};
}

void SinkWatch::setListener(std::function<void()> listener)
{
    Held held(FLock);
    FListener = std::move(listener);
}

// The loop and its wake are made on the control thread; everything of the
// server is done on the loop's thread, from the first wake on.
void SinkWatch::start(const Held&)
{
    if (FStarted)
        return;
    // Set before the attempt, so a loop that fails to start is not tried again by later calls.
    FStarted = true;
    if (!StartWokenLoop(FLoop, FApi, FWakeFd, "QuavixSinks", &SinkWatch::onWake, this))
        return;
    wake();
}

void SinkWatch::wake()
{
    if (FWakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(FWakeFd, &one, sizeof one);
}

// The watch's thread from here on.
void SinkWatch::onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* data)
{
    auto* self = static_cast<SinkWatch*>(data);
    uint64_t count = 0;
    // Takes the pending wake off the descriptor; left there, it would keep the descriptor readable
    // and this callback running over and over.
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
    // A wake that comes while connecting or waiting to retry needs no action: the read made once
    // the context is ready picks up the current FChosen.
    if (!self->FContext && !self->FRetry)
        self->connect();
    else if (self->FLive)
        self->readSoon();
}

void SinkWatch::connect()
{
    FContext = pa_context_new(FApi, "Quavix");
    if (!FContext) {
        lost();
        return;
    }
    pa_context_set_state_callback(FContext, &SinkWatch::onContext, this);
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        lost();
}

void SinkWatch::onContext(pa_context* context, void* data)
{
    auto* self = static_cast<SinkWatch*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        self->FLive = true;
        // Subscribed before the first read, so a change made during that read arrives as an event
        // and causes another one.
        pa_context_set_subscribe_callback(context, &SinkWatch::onEvent, self);
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr))
            pa_operation_unref(op);
        self->read();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        self->lost();
    }
}

// The server went away or never answered: nothing is known of its sinks
// till it answers again. The context is let go outside its own callback,
// by the retry.
void SinkWatch::lost()
{
    // A failed connect may be reported both by the state callback and by its return value; the
    // pending retry makes the second report do nothing.
    if (FRetry)
        return;
    FLive = false;
    FReading = false;
    FDirty = false;
    FRead.clear();
    if (FSoon) {
        FApi->time_free(FSoon);
        FSoon = nullptr;
    }
    {
        Held held(FLock);
        // Only the first loss after a successful read gets in here, so repeated failed retries
        // neither raise the serial nor call the listener.
        if (FHeard || !FSinks.empty()) {
            FSinks.clear();
            FSinks.shrink_to_fit();
            FHeard = false;
            FSeenFor.clear();
            FDefault.clear();
            ++FSerial;
            if (FListener)
                FListener();
        }
    }
    timeval at{};
    pa_timeval_add(pa_gettimeofday(&at), kRetry);
    FRetry = FApi->time_new(FApi, &at, &SinkWatch::onRetry, this);
}

void SinkWatch::onRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
    auto* self = static_cast<SinkWatch*>(data);
    self->FApi->time_free(self->FRetry);
    self->FRetry = nullptr;
    if (self->FContext) {
        // Disconnecting ends the context, and with the callback still set that would call lost()
        // and arm another retry.
        pa_context_set_state_callback(self->FContext, nullptr, nullptr);
        pa_context_set_subscribe_callback(self->FContext, nullptr, nullptr);
        pa_context_disconnect(self->FContext);
        pa_context_unref(self->FContext);
        self->FContext = nullptr;
    }
    self->connect();
}

void SinkWatch::onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* data)
{
    static_cast<SinkWatch*>(data)->readSoon();
}

// One read at a time; events during one make one more after it.
void SinkWatch::readSoon()
{
    if (FReading) {
        FDirty = true;
        return;
    }
    // A pending timer is kept, not pushed back: events at 0, 10 and 20 ms share one read, 30 ms
    // after the first.
    if (FSoon)
        return;
    FSoon = pa_context_rttime_new(FContext, pa_rtclock_now() + kSettle, &SinkWatch::onReadSoon, this);
}

void SinkWatch::onReadSoon(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
    auto* self = static_cast<SinkWatch*>(data);
    self->FApi->time_free(self->FSoon);
    self->FSoon = nullptr;
    if (self->FLive)
        self->read();
}

// The server's default first, then every sink: the server answers in the
// order asked.
void SinkWatch::read()
{
    {
        Held held(FLock);
        // The choice may change while the server answers, so the read keeps the name it looks for
        // and later publishes it as FSeenFor.
        FReadChosen = FChosen;
    }
    FRead.clear();
    FReadSawChosen = false;
    FReadWhole = true;
    FReadDefault.clear();
    pa_operation* server = pa_context_get_server_info(FContext, &SinkWatch::onServer, this);
    pa_operation* sinks = pa_context_get_sink_info_list(FContext, &SinkWatch::onSink, this);
    if (server)
        pa_operation_unref(server);
    if (!sinks)
        return;
    pa_operation_unref(sinks);
    // Set only once the list is really asked for, since the end of that list is what clears it.
    // The answers come through this same loop thread, so none can arrive before this line.
    FReading = true;
}

void SinkWatch::onServer(pa_context*, const pa_server_info* info, void* data)
{
    auto* self = static_cast<SinkWatch*>(data);
    if (info && info->default_sink_name && IsOutputDeviceName(info->default_sink_name))
        self->FReadDefault = info->default_sink_name;
}

void SinkWatch::onSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* self = static_cast<SinkWatch*>(data);
    if (!self->FReading)
        return;
    // The server's list ends with a call that carries no sink: eol is positive at a proper end and
    // negative on failure.
    if (eol != 0) {
        self->listRead(eol > 0);
        return;
    }
    if (!info || !info->name || !IsOutputDeviceName(info->name))
        return;
    const std::string name = info->name;
    // Checked before the size limit, so a chosen sink that is not kept still counts as present.
    if (name == self->FReadChosen)
        self->FReadSawChosen = true;
    if (self->FRead.size() < kMaxOutputDevices)
        self->FRead.push_back({name, shownDescription(info->description, name)});
    else
        self->FReadWhole = false;
}

void SinkWatch::listRead(bool complete)
{
    FReading = false;
    // A failed read leaves the published list as it was and is tried again below.
    if (complete) {
        Held held(FLock);
        const Route before{FChosen, presence(), FDefault};
        // The serial moves only when the list differs or is the first since the server was lost,
        // so a reader can tell an unchanged list by it.
        if (FRead != FSinks || !FHeard) {
            FSinks = std::move(FRead);
            ++FSerial;
        }
        FRead = {};
        FHeard = true;
        FWhole = FReadWhole;
        FSeenFor = FReadChosen;
        FChosenSeen = FReadSawChosen;
        FDefault = FReadDefault;
        // FChosen cannot change while the lock is held, so comparing the other two parts of the
        // route is enough.
        if (FListener && (presence() != before.presence || FDefault != before.defaultSink))
            FListener();
    }
    if (FDirty || !complete) {
        FDirty = false;
        // FReading is already false here; otherwise readSoon() would only mark the read dirty
        // again and arm no timer.
        readSoon();
    }
}

}  // namespace snd
