#pragma once
// Part of the quavix-pulse module: a threaded libpulse main loop that
// another thread wakes through an eventfd, as the output and the sink watch
// each run one.

#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace snd {

// Makes and starts a loop whose thread is called `name`, onWake running on
// it whenever wakeFd is written. On failure nothing is left: loop and api
// null, wakeFd -1.
inline bool StartWokenLoop(pa_threaded_mainloop*& loop, pa_mainloop_api*& api, int& wakeFd, const char* name,
                           pa_io_event_cb_t onWake, void* data)
{
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    api = pa_threaded_mainloop_get_api(loop);
    pa_threaded_mainloop_set_name(loop, name);
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0 || !api->io_new(api, wakeFd, PA_IO_EVENT_INPUT, onWake, data)
        || pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        api = nullptr;
        if (wakeFd >= 0)
            close(wakeFd);
        wakeFd = -1;
        return false;
    }
    return true;
}

}  // namespace snd
