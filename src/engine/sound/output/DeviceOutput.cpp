// The sound device. Its module (and the libraries it pulls in) loads when
// something first plays, so the window shows without them.

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "engine/sound/LazyModule.h"
#include "engine/sound/Log.h"
#include "engine/sound/output/DeviceModule.h"
#include "engine/sound/output/Output.h"
#include "engine/sound/output/Requeue.h"

namespace snd {

namespace {

// Where a sound server listens, the player speaks to it directly; SDL2 is
// for machines without one, and for a user who chose one of SDL's drivers.
bool soundServerRuns()
{
    if (std::getenv("SDL_AUDIODRIVER"))
        return false;
    if (std::getenv("PULSE_SERVER"))
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime && stat((std::string(runtime) + "/pulse/native").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class DeviceOutput : public Output {
public:
    DeviceOutput(Mixer& mixer, uint32_t rate) : Output(mixer), FRate(rate), FFeed(mixer) {}

    bool start() override
    {
        FStarted = true;
        return FDevice ? FDevice->start() : openWhenPlaying();
    }
    void stop() override
    {
        FStarted = false;
        if (FDevice)
            FDevice->stop();
    }
    bool setIdle(bool idle) override
    {
        FIdle = idle;
        return FDevice ? FDevice->setIdle(idle) : openWhenPlaying();
    }
    int latencyFrames() const override { return FDevice ? FDevice->latencyFrames() : 0; }
    bool deviceMissing() const override { return FDevice && FDevice->deviceMissing(); }
    void refresh(Change change) override
    {
        if (FDevice)
            FDevice->refresh(change);
    }
    // The devices are watched once one is chosen or the list is asked for,
    // not before: a player left on the default makes no second connection
    // to the server, and one that never plays loads no module for it until
    // the list is asked for.
    // A choice made before anything plays (the one kept from the last
    // run) waits for the device to open: a start still maps no module.
    void setDevice(const std::string& name) override
    {
        FChosen = name;
        if (FWatch)
            FWatch->choose(name);
    }
    OutputDeviceList devices() override
    {
        DeviceWatch* watch = FWatch ? FWatch.get() : makeWatch();
        return watch ? watch->devices() : OutputDeviceList{};
    }
    bool deviceAbsent() const override { return FWatch && FWatch->chosenAbsent(); }

private:
    bool openWhenPlaying()
    {
        if (!FStarted || FIdle)
            return true;
        const bool server = soundServerRuns();
        makeWatch();  // idle till a device is chosen or the list asked for
        if (server && (FDevice = open(kPulseModule, kPulseOpen)))
            return true;
        return bool(FDevice = open(kSdlModule, kSdlOpen));
    }

    // A device that starts playing, or nullptr.
    std::unique_ptr<Output> open(const char* module, const char* entry)
    {
        auto make = reinterpret_cast<OutputOpen>(moduleEntry(module, entry));
        if (!make)
            return nullptr;
        // A watch is handed only to the module that made it.
        DeviceWatch* watch = std::string(module) == FWatchModule ? FWatch.get() : nullptr;
        std::unique_ptr<Output> device(make(FMixer, FFeed, FRate, watch));
        if (!device || !device->setIdle(false) || !device->start()) {
            writeLog(LogRoom::Output, LogLevel::Debug, "%s would not play", module);
            return nullptr;
        }
        writeLog(LogRoom::Output, LogLevel::Debug, "playing through %s", module);
        return device;
    }

    // The watch of the sound server's sinks where one runs, else of SDL's
    // devices.
    DeviceWatch* makeWatch()
    {
        if (FWatchTried)
            return FWatch.get();
        FWatchTried = true;
        const bool server = soundServerRuns();
        const char* module = server ? kPulseModule : kSdlModule;
        if (auto make = reinterpret_cast<WatchOpen>(moduleEntry(module, server ? kPulseWatch : kSdlWatch))) {
            FWatch.reset(make());
            FWatchModule = module;
            if (FWatch && !FChosen.empty())
                FWatch->choose(FChosen);
        }
        return FWatch.get();
    }

    const uint32_t FRate;
    Requeue FFeed;  // declared before the device, which renders through it
    // Declared before the device, which may ask it where to play.
    std::unique_ptr<DeviceWatch> FWatch;
    std::string FWatchModule;
    bool FWatchTried = false;
    std::string FChosen;
    std::unique_ptr<Output> FDevice;
    bool FStarted = false;
    bool FIdle = true;
};

}  // namespace

std::unique_ptr<Output> openDeviceOutput(Mixer& mixer, uint32_t rate)
{
    return std::make_unique<DeviceOutput>(mixer, rate);
}

}  // namespace snd
