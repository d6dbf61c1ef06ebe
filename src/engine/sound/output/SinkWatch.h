#pragma once
// Part of the quavix-pulse module: the sound server's sinks, kept current on
// a connection and a thread of their own, so that neither the window's
// thread nor the output's render waits for a list to be read.
//
// Started by the first choice of a sink or the first ask for the list; from
// then on it subscribes to the server's sink and server events and reads
// the whole list again after each burst of them (one read at a time, a
// burst taken as one). A server that goes away empties the list, and is
// looked for again every second.

#include <pulse/pulseaudio.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sound/output/DeviceModule.h"

namespace snd {

class SinkWatch : public DeviceWatch {
public:
    SinkWatch() = default;
    ~SinkWatch() override;

    void choose(const std::string& name) override;
    OutputDeviceList devices() override;
    bool chosenAbsent() const override;

    // Where the output's stream belongs now. Any thread.
    enum class Presence { Unknown, Present, Absent };
    struct Route {
        std::string chosen;       // empty for the default
        Presence presence = Presence::Unknown;
        std::string defaultSink;  // the server's, empty while unknown
    };
    Route route() const;
    // Called on the watch's thread, with its lock held, whenever the route
    // may have changed; it must only note it. Empty to stop: once set so,
    // it is called no more.
    void setListener(std::function<void()> listener);

private:
    // FLock, held.
    using Held = std::lock_guard<std::mutex>;

    Presence presence() const;  // FLock held
    void start(const Held&);
    void wake();
    void connect();
    void lost();
    void readSoon();
    void read();
    void listRead(bool complete);

    static void onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* data);
    static void onContext(pa_context* context, void* data);
    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data);
    static void onServer(pa_context*, const pa_server_info* info, void* data);
    static void onSink(pa_context*, const pa_sink_info* info, int eol, void* data);
    static void onReadSoon(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data);
    static void onRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data);

    // What the control thread and the output read, held for a copy.
    mutable std::mutex FLock;
    std::string FChosen;
    std::vector<OutputDevice> FSinks;
    uint64_t FSerial = 0;
    bool FHeard = false;
    // The last read found FSeenFor among the sinks (kept or not).
    std::string FSeenFor;
    bool FChosenSeen = false;
    bool FWhole = true;  // the last read kept every sink
    std::string FDefault;
    std::function<void()> FListener;
    bool FStarted = false;

    // The watch's own thread, once started.
    pa_threaded_mainloop* FLoop = nullptr;
    pa_mainloop_api* FApi = nullptr;
    int FWakeFd = -1;
    pa_context* FContext = nullptr;
    pa_time_event* FSoon = nullptr;
    pa_time_event* FRetry = nullptr;
    bool FLive = false;  // FContext is ready
    bool FReading = false;
    bool FDirty = false;  // events came during a read
    std::vector<OutputDevice> FRead;
    bool FReadSawChosen = false;
    bool FReadWhole = true;
    std::string FReadChosen;
    std::string FReadDefault;
};

}  // namespace snd
