#pragma once
// Part of the quavix-sdl module: SDL's playback devices, listed on a thread
// of the watch's own (a driver may take its time to list), again whenever
// the list is asked for and every two seconds while it runs, so a device
// unplugged or plugged in is seen.
//
// SDL's audio is started and stopped under sdlAudioLock() by the watch and
// the output alike: each holds a start of its own, and neither starts or
// stops it while the other lists or opens.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/output/DeviceModule.h"

namespace snd {

std::mutex& sdlAudioLock();

class SdlWatch : public DeviceWatch {
public:
    SdlWatch() = default;
    ~SdlWatch() override;

    void choose(const std::string& name) override;
    OutputDeviceList devices() override;
    bool chosenAbsent() const override;

    // The device to open: the chosen one while SDL lists it, else the
    // default (empty). Any thread.
    std::string target() const;
    // As SinkWatch's: called on the watch's thread, its lock held, when the
    // target may have changed.
    void setListener(std::function<void()> listener);

private:
    using Held = std::unique_lock<std::mutex>;

    void start(const Held&);
    void run();
    bool listed(const std::string& name) const;  // FLock held

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::string FChosen;
    std::vector<OutputDevice> FDevices;
    uint64_t FSerial = 0;
    bool FHeard = false;
    bool FAsked = false;  // list again now
    bool FQuit = false;
    std::function<void()> FListener;
    std::thread FThread;
};

}  // namespace snd
