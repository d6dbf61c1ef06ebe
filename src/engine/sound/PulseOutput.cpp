// The quavix-pulse module: the sound server (PulseAudio, or PipeWire's
// PulseAudio side) spoken to directly.
//
// Through SDL the server's small requests woke two threads some fifty times
// a second while playing. Here one thread mixes a period at a time, only
// when the server has room for a whole one, and a stream that has rested a
// while is corked so the server's sink can sleep.

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "engine/sound/ModuleEntries.h"
#include "engine/sound/Output.h"

namespace snd {

namespace {

// The server keeps kBufferFrames of ours and asks for more once a period
// has played; its device plays kBufferFrames - 2 periods ahead of that (a
// buffer of only two periods would leave the device none, and the server
// would wake thousands of times a second to keep it fed).
constexpr int kPeriodFrames = 2048;
constexpr int kBufferFrames = 4 * kPeriodFrames;
constexpr size_t kFrameBytes = 2 * sizeof(float);
constexpr pa_usec_t kCorkAfterRest = 3'000'000;

class PulseOutput : public Output {
public:
    PulseOutput(Mixer& mixer, RenderFn render, uint32_t rate)
        : Output(mixer),
          FRender(render),
          FRate(rate),
          FPacer([this](float* out, int frames) { FRender(FMixer, out, frames); })
    {
    }

    ~PulseOutput() override
    {
        FPacer.stop();
        if (!FLoop)
            return;
        pa_threaded_mainloop_stop(FLoop);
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
        FRunning = run;
        if (run) {
            if (pa_stream_is_corked(FStream) == 1)
                pa_operation_unref_safe(pa_stream_cork(FStream, 0, nullptr, nullptr));
            // The server asked for data while we rested and will not ask
            // again: fill what it has room for now.
            fill(pa_stream_writable_size(FStream));
        } else {
            // What is buffered plays out, as a paused device's would; a
            // rest that lasts lets the server's sink sleep.
            FCorkTimer =
                pa_context_rttime_new(FContext, pa_rtclock_now() + kCorkAfterRest, &PulseOutput::onRested, this);
        }
        return true;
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
        if (pa_stream_connect_playback(FStream, nullptr, &attr,
                                       pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE),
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
            FRender(FMixer, static_cast<float*>(data), frames);
            if (pa_stream_write(FStream, data, size_t(frames) * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            bytes -= size_t(frames) * kFrameBytes;
        }
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(FStream, &usec, &negative) == 0 && !negative) {
            FLatencyUs = int64_t(std::min<pa_usec_t>(usec, 10'000'000));
            FLatencyAt = nowUs();
        }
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
        if (!self->FRunning && self->streamAlive()) {
            pa_operation_unref_safe(pa_stream_cork(self->FStream, 1, nullptr, nullptr));
            pa_operation_unref_safe(pa_stream_flush(self->FStream, nullptr, nullptr));
        }
    }

    const RenderFn FRender;
    const uint32_t FRate;
    std::mutex FControl;  // the control thread's calls, one at a time
    bool FStarted = false;
    bool FIdle = true;

    // Set up once by connect(); afterwards touched with the loop locked.
    pa_threaded_mainloop* FLoop = nullptr;
    pa_mainloop_api* FApi = nullptr;
    pa_context* FContext = nullptr;
    pa_stream* FStream = nullptr;
    pa_time_event* FCorkTimer = nullptr;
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

QUAVIX_MODULE_ENTRY snd::Output* quavix_pulse_open(snd::Mixer& mixer, snd::RenderFn render, uint32_t rate)
{
    static_assert(std::is_same_v<decltype(&quavix_pulse_open), snd::OutputOpen>);
    return new snd::PulseOutput(mixer, render, rate);
}
