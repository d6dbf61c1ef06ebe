/*
 * Keeps a snapshot of SDL's playback device names under FLock and answers from it which device to
 * open. A thread, started by the first non-empty choice or the first ask for the list, lists the
 * devices with FLock released, then swaps the result in and raises the serial if it differs.
 * Callers get the last snapshot at once instead of waiting for a listing.
 */
#include "engine/sound/output/SdlWatch.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "engine/sound/output/DeviceName.h"

namespace snd {

namespace {

constexpr auto kListEvery = std::chrono::seconds(2);

}  // namespace

std::mutex& sdlAudioLock()
{
    static std::mutex lock;
    return lock;
}

SdlWatch::~SdlWatch()
{
    {
        Held held(FLock);
        // Cleared under the lock, the listener is not called again, even if a listing is under way
        // that the join below has to wait out.
        FListener = {};
        FQuit = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void SdlWatch::choose(const std::string& name)
{
    Held held(FLock);
    FChosen = name;
    if (!name.empty())
        start(held);
    if (FListener)
        FListener();
}

OutputDeviceList SdlWatch::devices()
{
    Held held(FLock);
    start(held);
    FAsked = true;
    FWake.notify_all();
    return {FSerial, FHeard, FDevices};
}

bool SdlWatch::listed(const std::string& name) const
{
    return std::any_of(FDevices.begin(), FDevices.end(), [&](const auto& device) { return device.name == name; });
}

bool SdlWatch::chosenAbsent() const
{
    Held held(FLock);
    return FHeard && !FChosen.empty() && !listed(FChosen);
}

std::string SdlWatch::target() const
{
    Held held(FLock);
    return FHeard && listed(FChosen) ? FChosen : std::string();
}

void SdlWatch::setListener(std::function<void()> listener)
{
    Held held(FLock);
    FListener = std::move(listener);
}

void SdlWatch::start(const Held&)
{
    if (!FThread.joinable())
        FThread = std::thread([this] { run(); });
}

// The watch's thread. SDL names a device by what people read, so its name
// is its description too.
void SdlWatch::run()
{
    bool up = false;
    Held held(FLock);
    while (!FQuit) {
        // Cleared before the lock is released, so an ask made during the listing stays set and
        // ends the wait below at once.
        FAsked = false;
        held.unlock();
        std::vector<OutputDevice> devices;
        {
            std::lock_guard sdl(sdlAudioLock());
            if (!up)
                up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
            const int count = up ? SDL_GetNumAudioDevices(0) : 0;
            for (int n = 0; n < count && devices.size() < kMaxOutputDevices; ++n) {
                const char* name = SDL_GetAudioDeviceName(n, 0);
                if (name && IsOutputDeviceName(name))
                    devices.push_back({name, name});
            }
        }
        held.lock();
        if (FQuit)
            break;
        // Taken after relocking, since FChosen may have changed during the listing; choose() has
        // already told the listener of that, so only a change caused by the new list counts here.
        const std::string before = FHeard && listed(FChosen) ? FChosen : std::string();
        if (devices != FDevices || FHeard != up) {
            FDevices = std::move(devices);
            FHeard = up;
            ++FSerial;
        }
        if (FListener && before != (FHeard && listed(FChosen) ? FChosen : std::string()))
            FListener();
        FWake.wait_for(held, kListEvery, [this] { return FQuit || FAsked; });
    }
    held.unlock();
    if (up) {
        std::lock_guard sdl(sdlAudioLock());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

}  // namespace snd
