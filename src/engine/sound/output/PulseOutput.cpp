// The quavix-pulse module: the sound server (PulseAudio, or PipeWire's
// PulseAudio side) spoken to directly.
//
// Through SDL the server's small requests woke two threads some fifty times
// a second while playing. Here one thread mixes a period at a time, only
// when the server has room for a whole one, and a stream that has rested a
// while is corked so the server's sink can sleep.
//
// What the server holds of ours is not yet heard, so a pause, a stop, a
// seek, a new track or a volume change replaces it from just past what its
// sink has taken (the feed renders that part again, crossing over from what
// was there), written at its place in the stream: the change is heard after
// the sink's own short latency, not after the whole buffer.
//
// Nothing here waits on the server: connecting is a step at a time on the
// loop's thread. A server that goes away (killed, restarted, PipeWire's
// PulseAudio side restarted) is looked for again every kRetry while
// something plays; meanwhile the mixer is pulled in real time with nowhere
// to send it, so the track goes on and ends as it would have, and once the
// server answers a new stream goes on from where the track then is. What
// the old server held unheard is taken back first, so nothing is skipped.
//
// A command does not wait for the loop's thread either: everything that
// touches the stream, and every render, is made on that thread, and the
// control thread's calls only note what they ask and wake it (ask).
//
// A chosen sink: the stream is connected to it when the server has it, else
// to the default. The sink watch (SinkWatch.h) tells of every change, and
// the stream is moved by the server to where it belongs (the sound goes on
// from where it was, the server taking what it held along): to the chosen
// sink once it is there, and to the server's default when it went (the
// server moves it there itself, but may not bring it back) or when the
// default is chosen again; a stream moved to the default follows it as it
// changes, as one connected with no sink does.

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/sound/Log.h"
#include "engine/sound/output/DeviceModule.h"
#include "engine/sound/output/Output.h"
#include "engine/sound/output/PulseLoop.h"
#include "engine/sound/output/SinkWatch.h"

namespace snd {

namespace {

// The server keeps kBufferFrames of ours and asks for more once a period
// has played; its sink takes kBufferFrames - 2 periods (23 ms) ahead of
// what is heard, which is as late as a change can come in. Knobs that are
// not rewritten (pan, equaliser, reverb) ride the 116 ms of the whole.
constexpr int kPeriodFrames = 1536;
constexpr int kBufferFrames = 4096;
constexpr size_t kFrameBytes = 2 * sizeof(float);
constexpr pa_usec_t kCorkAfterRest = 3'000'000;
// A rewrite starts this far past the sink's estimated read position, for
// the time the write takes to arrive.
constexpr int kMarginFrames = 441;  // 10 ms
// A sound that starts (a seek, a new track, a resume) replaces the queue
// once its first frames are decoded: looked for this often; until kStartCut
// the old sound goes on, after it the queue falls silent while the decoder
// is awaited, for at most kStartLimit.
constexpr pa_usec_t kStartPoll = 2'000;
constexpr pa_usec_t kStartCut = 40'000;
constexpr pa_usec_t kStartLimit = 1'000'000;
constexpr pa_usec_t kTimingEvery = 250'000;
// A server that could not be reached is tried again this often while
// something plays, so the sound is back within a second of its return.
constexpr pa_usec_t kRetry = 250'000;
// A sound that starts after a rest is led in by this much silence: a
// server taking the stream up again after it ran dry may skip its first
// few milliseconds, which must not be the fade-in.
constexpr int kLeadIn = 441;  // 10 ms
// Asked of the loop's thread beside the bits of Change: the stream's sink
// is to be looked at again.
constexpr unsigned kRoute = 1u << 8;

class PulseOutput : public Output {
public:
    PulseOutput(Mixer& mixer, DeviceFeed& feed, uint32_t rate, SinkWatch* watch)
        : Output(mixer),
          FFeed(feed),
          FRate(rate),
          FWatch(watch),
          FRewrite(size_t(DeviceFeed::kFrames) * 2),
          FPacer([this](float* out, int frames) { FFeed.render(out, frames); })
    {
    }

    ~PulseOutput() override
    {
        if (FWatch)
            FWatch->setListener({});
        if (FLoop)
            pa_threaded_mainloop_stop(FLoop);  // before the pacer, which its thread may start
        FPacer.stop();
        if (!FLoop)
            return;
        cancelRestQuery();
        cancelSinkQuery();
        releaseLink();
        pa_threaded_mainloop_free(FLoop);
        close(FWakeFd);
    }

    bool start() override { return setState(true, FIdle); }
    void stop() override { setState(false, FIdle); }
    bool setIdle(bool idle) override { return setState(FStarted, idle); }
    void refresh(Change change) override
    {
        Control control(FControl);
        if (FLoop)
            ask(control, FStarted && !FIdle, 1u << int(change));
    }
    // Frames mixed but not yet heard: the server's figure at the last write,
    // less the time since. Read by the window every tick, so no lock.
    int latencyFrames() const override
    {
        if (FLost.load())
            return Pacer::kBlock;
        const int64_t at = FLatencyAt.load();
        if (at == 0)
            return 0;
        const int64_t left = FLatencyUs.load() - (nowUs() - at);
        return int(std::max<int64_t>(0, left) * FRate / 1'000'000);
    }
    bool deviceMissing() const override { return FLost.load(); }

private:
    // How far the stream to the server has come. Failed: the server went
    // away or did not answer, and is tried again at FRetryTimer.
    enum class Link { None, Connecting, Ready, Failed };

    // FControl, held: the control thread's calls, one at a time.
    using Control = std::lock_guard<std::mutex>;

    // Control thread. False only when the loop's thread would not start.
    bool setState(bool started, bool idle)
    {
        Control control(FControl);
        FStarted = started;
        FIdle = idle;
        const bool run = started && !idle;
        if (!FLoop && !run)
            return true;  // nothing opened yet, nothing to rest
        if (!FLoop && !startLoop(control))
            return false;
        ask(control, run, 0);
        return true;
    }

    // Control thread: the loop's thread is to run the stream (or rest it)
    // and make the changes, and is woken for it. Waits for nothing the
    // loop's thread holds while it renders.
    void ask(const Control&, bool run, unsigned changes)
    {
        {
            std::lock_guard lk(FAskLock);
            FAskedRun = run;
            FAskedChanges |= changes;
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(FWakeFd, &one, sizeof one);
    }

    // Any thread (the watch's): the route may have changed.
    void askRoute()
    {
        {
            std::lock_guard lk(FAskLock);
            FAskedChanges |= kRoute;
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(FWakeFd, &one, sizeof one);
    }

    // The loop's thread, woken by ask. The changes are made first, on the
    // sound as it ran: what a pause silenced leaves the queue before the
    // stream rests.
    static void onAsked(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
        bool run = false;
        unsigned changes = 0;
        {
            std::lock_guard lk(self->FAskLock);
            run = self->FAskedRun;
            changes = std::exchange(self->FAskedChanges, 0u);
        }
        if (self->FRunning && self->streamAlive())  // else resting, or paced: nothing of it is queued
            self->makeChanges(changes);
        if ((changes & kRoute) && self->streamAlive())  // a stream yet to come asks for its sink itself
            self->reroute();
        self->setRunning(run);
    }
    void makeChanges(unsigned changes)
    {
        if (changes & (1u << int(Change::Mix)))
            rewrite(Change::Mix);
        if (changes & (1u << int(Change::Start)))
            startWhenReady();
        if (changes & (1u << int(Change::Gain)))
            rewrite(Change::Gain);
    }

    // The loop's thread: the stream runs, or rests.
    void setRunning(bool run)
    {
        if (run == FRunning)
            return;
        freeCorkTimer();
        FRunning = run;
        if (!run)
            FPacer.stop();
        switch (FLink) {
        case Link::None:
            if (run)
                connect();
            break;
        case Link::Connecting:
            break;  // the stream starts, or rests, by FRunning once it is ready
        case Link::Failed:
            if (run)
                FPacer.start();
            break;
        case Link::Ready:
            if (run) {
                if (pa_stream_is_corked(FStream) == 1)
                    pa_operation_unref_safe(pa_stream_cork(FStream, 0, nullptr, nullptr));
                // After a rest the sound fades in (unless what is still
                // queued is crossed from); the server asked for data while
                // we rested and will not ask again, so the queue is filled
                // once the sound is decoded.
                FFeed.fadeIn(kLeadIn);
                startWhenReady();
            } else {
                stopStartTimer();
                cancelRestQuery();
                // What was queued was made silent by the change that
                // stopped the sound; a rest that lasts lets the server's
                // sink sleep.
                restSoon();
            }
            break;
        }
    }

    // The loop's thread: the stream moved to where the route says, if it
    // is not there.
    void reroute()
    {
        if (!FWatch)
            return;
        const SinkWatch::Route route = FWatch->route();
        if (!route.chosen.empty() && route.presence == SinkWatch::Presence::Present) {
            const char* on = pa_stream_get_device_name(FStream);
            if (!on || route.chosen != on)
                moveTo(route.chosen);
            FPinned = true;
        } else if (FPinned && (route.chosen.empty() || route.presence == SinkWatch::Presence::Absent)
                   && !route.defaultSink.empty()) {
            moveTo(route.defaultSink);
            FPinned = false;
        }
    }
    void moveTo(const std::string& sink)
    {
        writeLogLater(LogRoom::Output, LogLevel::Debug, "moving the stream to another sink");
        pa_operation_unref_safe(pa_context_move_sink_input_by_name(FContext, pa_stream_get_index(FStream), sink.c_str(),
                                                                   &PulseOutput::onMoveDone, this));
    }
    static void onMoveDone(pa_context*, int success, void*)
    {
        if (!success)
            writeLogLater(LogRoom::Output, LogLevel::Info, "the server would not move the stream");
    }
    static void onMoved(pa_stream*, void* data)
    {
        // The new sink's latency is other: its timing is asked for at once.
        auto* self = static_cast<PulseOutput*>(data);
        if (self->streamAlive())
            self->updateTiming(true);
    }

    // The loop's thread, the context ready: the stream goes to the chosen
    // sink when the server has it, else to the default.
    void findSinkThenOpen()
    {
        const std::string chosen = FWatch ? FWatch->route().chosen : std::string();
        if (chosen.empty()) {
            openStream(nullptr);
            return;
        }
        FSinkFound = false;
        FSinkQuery = pa_context_get_sink_info_by_name(FContext, chosen.c_str(), &PulseOutput::onSinkFound, this);
        if (!FSinkQuery)
            openStream(nullptr);
    }
    static void onSinkFound(pa_context*, const pa_sink_info* info, int eol, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        if (eol == 0) {
            if (info && info->name)
                self->FSinkName = info->name;
            self->FSinkFound = info != nullptr;
            return;
        }
        pa_operation_unref(self->FSinkQuery);
        self->FSinkQuery = nullptr;
        self->openStream(self->FSinkFound ? self->FSinkName.c_str() : nullptr);
    }
    void cancelSinkQuery()
    {
        if (FSinkQuery) {
            pa_operation_cancel(FSinkQuery);
            pa_operation_unref(FSinkQuery);
            FSinkQuery = nullptr;
        }
    }

    // The loop's thread. The frame of the stream from which what the
    // server holds may still be replaced.
    int64_t unheardFrom() const
    {
        const pa_timing_info* timing = pa_stream_get_timing_info(FStream);
        pa_usec_t heard = 0;
        if (!timing || pa_stream_get_time(FStream, &heard) < 0)
            return FFeed.end();
        if (!timing->playing)
            return FBase + timing->read_index / int64_t(kFrameBytes);  // nothing of it taken yet
        return FBase + int64_t((heard + timing->sink_usec) * FRate / 1'000'000) + kMarginFrames;
    }

    // The loop's thread: the queue from unheardFrom() on made anew.
    void rewrite(Change change)
    {
        const int64_t from = unheardFrom();
        const int frames =
            change == Change::Gain ? FFeed.rewriteGain(from, FRewrite.data()) : FFeed.rewriteMix(from, FRewrite.data());
        if (frames <= 0)
            return;
        const int64_t at = FFeed.end() - frames - FBase;
        pa_stream_write(FStream, FRewrite.data(), size_t(frames) * kFrameBytes, nullptr, at * int64_t(kFrameBytes),
                        PA_SEEK_ABSOLUTE);
    }

    // The loop's thread: a sound starts, and replaces the queue (or fills
    // it after a rest) once it is decoded.
    void startWhenReady()
    {
        stopStartTimer();
        cancelRestQuery();
        FStartSince = pa_rtclock_now();
        FStartCut = false;
        if (FFeed.soundReady())
            startNow();
        else
            FStartTimer = pa_context_rttime_new(FContext, FStartSince + kStartPoll, &PulseOutput::onStartTimer, this);
    }
    void startNow()
    {
        cancelRestQuery();
        // What is still queued (the silence a pause left) gives way.
        if (latencyFrames() > 0) {
            rewrite(Change::Mix);
            fill(pa_stream_writable_size(FStream));
            updateTiming(true);
            return;
        }
        // A queue that has played out is filled, the sound fading in, once
        // the server says where it stands.
        FRestQuery = pa_stream_update_timing_info(FStream, &PulseOutput::onRestTiming, this);
        if (!FRestQuery)
            fill(pa_stream_writable_size(FStream));
    }
    // A server that runs a graph a quantum at a time (PipeWire's) keeps
    // what is shorter than a quantum unplayed when it runs dry, its read
    // position standing still till it has a whole one: the sound starts
    // there rather than after it, up to a quantum later. Nothing was
    // skipped, so it needs no lead-in. A server that played out all we
    // gave it (PulseAudio) stands at our end, and the sound follows.
    static void onRestTiming(pa_stream* stream, int success, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        pa_operation_unref(self->FRestQuery);
        self->FRestQuery = nullptr;
        if (!self->FRunning || !self->streamAlive())
            return;
        const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
        if (timing && !timing->playing && self->FBase + timing->read_index / int64_t(kFrameBytes) < self->FFeed.end())
            self->rewrite(Change::Mix);
        self->fill(pa_stream_writable_size(stream));
    }
    void cancelRestQuery()
    {
        if (FRestQuery) {
            pa_operation_cancel(FRestQuery);
            pa_operation_unref(FRestQuery);
            FRestQuery = nullptr;
        }
    }
    void freeCorkTimer()
    {
        if (FCorkTimer) {
            FApi->time_free(FCorkTimer);
            FCorkTimer = nullptr;
        }
    }
    void restSoon()
    {
        FCorkTimer = pa_context_rttime_new(FContext, pa_rtclock_now() + kCorkAfterRest, &PulseOutput::onRested, this);
    }
    void stopStartTimer()
    {
        if (FStartTimer) {
            FApi->time_free(FStartTimer);
            FStartTimer = nullptr;
        }
    }
    static void onStartTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        self->stopStartTimer();
        if (!self->FRunning || !self->streamAlive())
            return;
        const pa_usec_t waited = pa_rtclock_now() - self->FStartSince;
        if (self->FFeed.soundReady() || waited >= kStartLimit) {
            self->startNow();
            return;
        }
        if (waited >= kStartCut && !self->FStartCut) {
            self->startNow();  // the old sound gives way to silence meanwhile
            self->FStartCut = true;
        }
        self->FStartTimer =
            pa_context_rttime_new(self->FContext, pa_rtclock_now() + kStartPoll, &PulseOutput::onStartTimer, self);
    }

    static void pa_operation_unref_safe(pa_operation* op)
    {
        if (op)
            pa_operation_unref(op);
    }

    bool streamAlive() const
    {
        return FLink == Link::Ready && pa_context_get_state(FContext) == PA_CONTEXT_READY
               && pa_stream_get_state(FStream) == PA_STREAM_READY;
    }

    // Control thread: the loop, and its wake for ask, before its thread
    // starts.
    bool startLoop(const Control&)
    {
        if (!StartWokenLoop(FLoop, FApi, FWakeFd, "QuavixSound", &PulseOutput::onAsked, this))
            return false;
        if (FWatch)
            FWatch->setListener([this] { askRoute(); });
        return true;
    }

    // The loop's thread: the first step to the server; onContext and
    // onStream take the next ones.
    void connect()
    {
        FLink = Link::Connecting;
        FContext = pa_context_new(FApi, "Quavix");
        if (!FContext) {
            linkFailed();
            return;
        }
        pa_context_set_state_callback(FContext, &PulseOutput::onContext, this);
        if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            linkFailed();
    }
    void openStream(const char* sink)
    {
        FPinned = sink != nullptr;
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, FRate, 2};
        FStream = pa_stream_new(FContext, "Quavix", &format, nullptr);
        if (!FStream) {
            linkFailed();
            return;
        }
        pa_stream_set_state_callback(FStream, &PulseOutput::onStream, this);
        pa_stream_set_write_callback(FStream, &PulseOutput::onWritable, this);
        pa_stream_set_moved_callback(FStream, &PulseOutput::onMoved, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(kBufferFrames * kFrameBytes);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(kPeriodFrames * kFrameBytes);
        attr.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(FStream, sink, &attr, pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING),
                                       nullptr, nullptr)
            < 0)
            linkFailed();
    }

    // The loop's thread: the stream plays from the feed's next frame.
    void linkReady()
    {
        FPacer.stop();  // the feed is the stream's from here
        writeLogLater(LogRoom::Output, FLost ? LogLevel::Info : LogLevel::Debug, "the sound server answers%s",
                      FLost ? " again" : "");
        FLink = Link::Ready;
        FLost = false;
        FBase = FFeed.end();
        FTimingAt = 0;
        reroute();  // a sink chosen, or come or gone, while the stream was made
        if (FRunning) {
            FFeed.fadeIn(kLeadIn);
            startWhenReady();
        } else {
            restSoon();
        }
    }

    // The loop's thread: the server went away, or could not be reached.
    // What it held of ours unheard is taken back, to be paced, and it is
    // looked for again.
    void linkFailed()
    {
        if (FLink == Link::Failed)
            return;
        if (FLink == Link::Ready)
            FFeed.drop(FFeed.end() - latencyFrames());
        // Told once until it answers again, not at every try.
        if (!FLost && logEnabled(LogRoom::Output, LogLevel::Warning)) {
            const char* why = pa_strerror(FContext ? pa_context_errno(FContext) : PA_ERR_UNKNOWN);
            writeLogLater(LogRoom::Output, LogLevel::Warning, "%s the sound server (%s): the sound goes nowhere",
                          FLink == Link::Ready ? "lost" : "cannot reach", why ? why : "no reason given");
        }
        FLink = Link::Failed;
        FLost = true;
        FLatencyAt = 0;
        stopStartTimer();
        cancelRestQuery();
        cancelSinkQuery();
        freeCorkTimer();
        timeval at{};
        pa_timeval_add(pa_gettimeofday(&at), kRetry);
        FRetryTimer = FApi->time_new(FApi, &at, &PulseOutput::onRetry, this);
        if (FRunning)
            FPacer.start();
    }
    // The loop's thread. A failed link is let go outside its own
    // callbacks, here, and made anew while something plays.
    static void onRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        self->FApi->time_free(self->FRetryTimer);
        self->FRetryTimer = nullptr;
        self->releaseLink();
        self->FLink = Link::None;
        if (self->FRunning)
            self->connect();
    }
    // The loop's thread, or the loop stopped.
    void releaseLink()
    {
        if (FStream) {
            pa_stream_set_state_callback(FStream, nullptr, nullptr);
            pa_stream_set_write_callback(FStream, nullptr, nullptr);
            pa_stream_set_moved_callback(FStream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(FStream)))
                pa_stream_disconnect(FStream);
            pa_stream_unref(FStream);
            FStream = nullptr;
        }
        if (FContext) {
            pa_context_set_state_callback(FContext, nullptr, nullptr);
            if (PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext)))
                pa_context_disconnect(FContext);
            pa_context_unref(FContext);
            FContext = nullptr;
        }
    }

    // The loop's thread.
    void fill(size_t bytes)
    {
        if (FLink != Link::Ready)
            return;  // the pacer may have the feed
        while (FRunning && bytes >= kFrameBytes) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(FStream, &data, &size) < 0 || !data || size < kFrameBytes)
                return;
            const int frames = int(size / kFrameBytes);
            FFeed.render(static_cast<float*>(data), frames);
            if (pa_stream_write(FStream, data, size_t(frames) * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            bytes -= size_t(frames) * kFrameBytes;
        }
        // Until the server says the stream plays, its read position does
        // not move between updates: ask again with every write till then.
        const pa_timing_info* timing = pa_stream_get_timing_info(FStream);
        updateTiming(!timing || !timing->playing);
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(FStream, &usec, &negative) == 0 && !negative) {
            FLatencyUs = int64_t(std::min<pa_usec_t>(usec, 10'000'000));
            FLatencyAt = nowUs();
        }
    }

    // The loop's thread. The server's timing is asked for once a second
    // while it plays (between, the library interpolates it), and at once
    // when the stream (re)starts; asking after every write, as the
    // automatic updates do, woke the thread twice for each period.
    void updateTiming(bool now)
    {
        const pa_usec_t at = pa_rtclock_now();
        if (!now && at - FTimingAt < kTimingEvery)
            return;
        FTimingAt = at;
        pa_operation_unref_safe(pa_stream_update_timing_info(FStream, nullptr, nullptr));
    }

    static int64_t nowUs()
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static void onContext(pa_context* context, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY && !self->FStream && !self->FSinkQuery)
            self->findSinkThenOpen();
        else if (!PA_CONTEXT_IS_GOOD(state))
            self->linkFailed();
    }
    static void onStream(pa_stream* stream, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY && self->FLink == Link::Connecting)
            self->linkReady();
        else if (!PA_STREAM_IS_GOOD(state))
            self->linkFailed();
    }

    static void onWritable(pa_stream*, size_t bytes, void* self) { static_cast<PulseOutput*>(self)->fill(bytes); }
    static void onRested(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        self->freeCorkTimer();
        // Everything queued has played by now; the stream's indices are
        // left as they stand, which the rewrites count on.
        if (!self->FRunning && self->streamAlive())
            pa_operation_unref_safe(pa_stream_cork(self->FStream, 1, nullptr, nullptr));
    }

    DeviceFeed& FFeed;
    const uint32_t FRate;
    SinkWatch* const FWatch;      // the module's, outliving us; may be null
    std::vector<float> FRewrite;  // the loop's thread
    std::mutex FControl;
    bool FStarted = false;  // with FControl
    bool FIdle = true;      // with FControl

    // What the control thread asked for, taken by onAsked; the lock is
    // held for a copy.
    std::mutex FAskLock;
    bool FAskedRun = false;
    unsigned FAskedChanges = 0;  // bits of Change

    // Set up once by startLoop(); the rest touched on the loop's thread.
    pa_threaded_mainloop* FLoop = nullptr;
    pa_mainloop_api* FApi = nullptr;
    int FWakeFd = -1;  // written by ask, read by onAsked
    Link FLink = Link::None;
    pa_context* FContext = nullptr;  // with FStream, made anew after a failure
    pa_stream* FStream = nullptr;
    int64_t FBase = 0;  // the feed's frame at the stream's first
    pa_time_event* FCorkTimer = nullptr;
    pa_time_event* FStartTimer = nullptr;
    pa_time_event* FRetryTimer = nullptr;
    pa_operation* FRestQuery = nullptr;
    pa_operation* FSinkQuery = nullptr;  // is the chosen sink there, before the stream opens
    bool FSinkFound = false;
    std::string FSinkName;
    bool FPinned = false;  // the stream was put on a sink chosen, not the default
    pa_usec_t FStartSince = 0;
    pa_usec_t FTimingAt = 0;
    bool FStartCut = false;
    bool FRunning = false;
    std::atomic<int64_t> FLatencyUs{0};
    std::atomic<int64_t> FLatencyAt{0};
    // The server went away, or never answered, and has not answered since.
    std::atomic<bool> FLost{false};
    // Pulls the mixer in real time while something plays and the server is
    // missing, so the track goes on and ends as it would have. Started and
    // stopped on the loop's thread.
    Pacer FPacer;
};

}  // namespace

}  // namespace snd

QUAVIX_MODULE_ENTRY snd::Output* quavix_pulse_open(snd::Mixer& mixer, snd::DeviceFeed& feed, uint32_t rate,
                                                   snd::DeviceWatch* watch)
{
    static_assert(std::is_same_v<decltype(&quavix_pulse_open), snd::OutputOpen>);
    // The watch this module made, if any.
    return new snd::PulseOutput(mixer, feed, rate, static_cast<snd::SinkWatch*>(watch));
}

QUAVIX_MODULE_ENTRY snd::DeviceWatch* quavix_pulse_watch()
{
    static_assert(std::is_same_v<decltype(&quavix_pulse_watch), snd::WatchOpen>);
    return new snd::SinkWatch;
}
