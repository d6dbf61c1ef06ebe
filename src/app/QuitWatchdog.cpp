#include "app/QuitWatchdog.h"

#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

// The orderly way out takes a few tens of milliseconds.
constexpr auto kGrace = std::chrono::seconds(2);

}  // namespace

void StartQuitWatchdog()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    std::thread([] {
        std::this_thread::sleep_for(kGrace);
        ::_exit(0);
    }).detach();
}
