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

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "engine/sound/ModuleEntries.h"
#include "engine/sound/Output.h"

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
// A sound that starts after a rest is led in by this much silence: a
// server taking the stream up again after it ran dry may skip its first
// few milliseconds, which must not be the fade-in.
constexpr int kLeadIn = 441;  // 10 ms

class PulseOutput : public Output {
public:
    PulseOutput(Mixer& mixer, DeviceFeed& feed, uint32_t rate)
        : Output(mixer),
          FFeed(feed),
          FRate(rate),
          FRewrite(size_t(DeviceFeed::kFrames) * 2),
          FPacer([this](float* out, int frames) { FFeed.render(out, frames); })
    {
    }

    ~PulseOutput() override
    {
        FPacer.stop();
        if (!FLoop)
            return;
        pa_threaded_mainloop_stop(FLoop);
        cancelRestQuery();
        if (FStream) {
            pa_stream_disconnect(FStream);
            pa_stream_unref(FStream);
        }
        if (FContext) {
            pa_context_disconnect(FContext);
            pa_context_unref(FContext);
        }
        pa_threaded_mainloop_free(FLoop);
    }

    bool start() override { return setState(true, FIdle); }
    void stop() override { setState(false, FIdle); }
    bool setIdle(bool idle) override { return setState(FStarted, idle); }
    void refresh(Change change) override
    {
        std::lock_guard control(FControl);
        if (!FLoop)
            return;
        Locked lk(FLoop);
        if (!FRunning || !streamAlive())
            return;  // resting: nothing of the change is queued
        if (change == Change::Start)
            startWhenReady();
        else
            rewrite(change);
    }
    // Frames mixed but not yet heard: the server's figure at the last write,
    // less the time since. Read by the window every tick, so no lock.
    int latencyFrames() const override
    {
        const int64_t at = FLatencyAt.load();
        if (at == 0)
            return 0;
        const int64_t left = FLatencyUs.load() - (nowUs() - at);
        return int(std::max<int64_t>(0, left) * FRate / 1'000'000);
    }

private:
    class Locked {
    public:
        explicit Locked(pa_threaded_mainloop* loop) : FLoop(loop) { pa_threaded_mainloop_lock(FLoop); }
        ~Locked() { pa_threaded_mainloop_unlock(FLoop); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        pa_threaded_mainloop* FLoop;
    };

    // Control thread. False when the server cannot be reached or went away.
    bool setState(bool started, bool idle)
    {
        std::lock_guard control(FControl);
        FPacer.stop();
        FStarted = started;
        FIdle = idle;
        const bool run = started && !idle;
        if (!FLoop && !run)
            return true;  // nothing opened yet, nothing to rest
        if (!FLoop && !connect())
            return false;
        Locked lk(FLoop);
        if (!streamAlive())
            return false;
        if (FCorkTimer) {
            FApi->time_free(FCorkTimer);
            FCorkTimer = nullptr;
        }
        const bool wasRunning = FRunning;
        FRunning = run;
        if (run) {
            if (pa_stream_is_corked(FStream) == 1)
                pa_operation_unref_safe(pa_stream_cork(FStream, 0, nullptr, nullptr));
            // After a rest the sound fades in (unless what is still queued
            // is crossed from); the server asked for data while we rested
            // and will not ask again, so the queue is filled once the
            // sound is decoded.
            if (!wasRunning) {
                FFeed.fadeIn(kLeadIn);
                startWhenReady();
            }
        } else {
            stopStartTimer();
            cancelRestQuery();
            // What was queued was made silent by the change that stopped
            // the sound; a rest that lasts lets the server's sink sleep.
            FCorkTimer =
                pa_context_rttime_new(FContext, pa_rtclock_now() + kCorkAfterRest, &PulseOutput::onRested, this);
        }
        return true;
    }

    // With the loop locked. The frame of the stream from which what the
    // server holds may still be replaced.
    int64_t unheardFrom() const
    {
        const pa_timing_info* timing = pa_stream_get_timing_info(FStream);
        pa_usec_t heard = 0;
        if (!timing || pa_stream_get_time(FStream, &heard) < 0)
            return FFeed.end();
        if (!timing->playing)
            return timing->read_index / int64_t(kFrameBytes);  // nothing of it taken yet
        return int64_t((heard + timing->sink_usec) * FRate / 1'000'000) + kMarginFrames;
    }

    // With the loop locked: the queue from unheardFrom() on made anew.
    void rewrite(Change change)
    {
        const int64_t from = unheardFrom();
        const int frames =
            change == Change::Gain ? FFeed.rewriteGain(from, FRewrite.data()) : FFeed.rewriteMix(from, FRewrite.data());
        if (frames <= 0)
            return;
        const int64_t at = FFeed.end() - frames;
        pa_stream_write(FStream, FRewrite.data(), size_t(frames) * kFrameBytes, nullptr, at * int64_t(kFrameBytes),
                        PA_SEEK_ABSOLUTE);
    }

    // With the loop locked: a sound starts, and replaces the queue (or
    // fills it after a rest) once it is decoded.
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
        if (timing && !timing->playing && timing->read_index / int64_t(kFrameBytes) < self->FFeed.end())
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
        return FContext && pa_context_get_state(FContext) == PA_CONTEXT_READY && FStream
               && pa_stream_get_state(FStream) == PA_STREAM_READY;
    }

    // With FControl held, the loop not yet running or not locked.
    bool connect()
    {
        FLoop = pa_threaded_mainloop_new();
        if (!FLoop)
            return false;
        FApi = pa_threaded_mainloop_get_api(FLoop);
        pa_threaded_mainloop_set_name(FLoop, "QuavixSound");
        if (pa_threaded_mainloop_start(FLoop) < 0)
            return false;
        Locked lk(FLoop);
        FContext = pa_context_new(FApi, "Quavix");
        if (!FContext)
            return false;
        pa_context_set_state_callback(FContext, &PulseOutput::onContext, this);
        if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        for (;;) {
            const pa_context_state_t s = pa_context_get_state(FContext);
            if (s == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(s))
                return false;
            pa_threaded_mainloop_wait(FLoop);
        }
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, FRate, 2};
        FStream = pa_stream_new(FContext, "Quavix", &format, nullptr);
        if (!FStream)
            return false;
        pa_stream_set_state_callback(FStream, &PulseOutput::onStream, this);
        pa_stream_set_write_callback(FStream, &PulseOutput::onWritable, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(kBufferFrames * kFrameBytes);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(kPeriodFrames * kFrameBytes);
        attr.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(FStream, nullptr, &attr, pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING),
                                       nullptr, nullptr)
            < 0)
            return false;
        for (;;) {
            const pa_stream_state_t s = pa_stream_get_state(FStream);
            if (s == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(s))
                return false;
            pa_threaded_mainloop_wait(FLoop);
        }
    }

    // The loop's thread, or any with the loop locked.
    void fill(size_t bytes)
    {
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

    // With the loop locked. The server's timing is asked for once a second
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
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && self->FRunning)
            self->FPacer.start();
        pa_threaded_mainloop_signal(self->FLoop, 0);
    }
    static void onStream(pa_stream* stream, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && self->FRunning)
            self->FPacer.start();
        pa_threaded_mainloop_signal(self->FLoop, 0);
    }

    static void onWritable(pa_stream*, size_t bytes, void* self) { static_cast<PulseOutput*>(self)->fill(bytes); }
    static void onRested(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
    {
        auto* self = static_cast<PulseOutput*>(data);
        self->FApi->time_free(self->FCorkTimer);
        self->FCorkTimer = nullptr;
        // Everything queued has played by now; the stream's indices are
        // left as they stand, which the rewrites count on.
        if (!self->FRunning && self->streamAlive())
            pa_operation_unref_safe(pa_stream_cork(self->FStream, 1, nullptr, nullptr));
    }

    DeviceFeed& FFeed;
    const uint32_t FRate;
    std::vector<float> FRewrite;  // with the loop locked
    std::mutex FControl;          // the control thread's calls, one at a time
    bool FStarted = false;
    bool FIdle = true;

    // Set up once by connect(); afterwards touched with the loop locked.
    pa_threaded_mainloop* FLoop = nullptr;
    pa_mainloop_api* FApi = nullptr;
    pa_context* FContext = nullptr;
    pa_stream* FStream = nullptr;
    pa_time_event* FCorkTimer = nullptr;
    pa_time_event* FStartTimer = nullptr;
    pa_operation* FRestQuery = nullptr;
    pa_usec_t FStartSince = 0;
    pa_usec_t FTimingAt = 0;
    bool FStartCut = false;
    bool FRunning = false;
    std::atomic<int64_t> FLatencyUs{0};
    std::atomic<int64_t> FLatencyAt{0};
    // The server went away while playing. Until the library hears of it (at
    // the next start, stop or rest, when it moves to its null output), the
    // mixer is pulled in real time with nowhere to send it, so the track
    // goes on and ends as it would have. Started on the loop's thread,
    // stopped from the control thread.
    Pacer FPacer;
};

}  // namespace

}  // namespace snd

QUAVIX_MODULE_ENTRY snd::Output* quavix_pulse_open(snd::Mixer& mixer, snd::DeviceFeed& feed, uint32_t rate)
{
    static_assert(std::is_same_v<decltype(&quavix_pulse_open), snd::OutputOpen>);
    return new snd::PulseOutput(mixer, feed, rate);
}
