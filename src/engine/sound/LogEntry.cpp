// Every module's entry for the program's log, which LazyModule hands over
// as the module loads.

#include <type_traits>

#include "engine/sound/Log.h"
#include "engine/sound/ModuleEntries.h"

QUAVIX_MODULE_ENTRY void quavix_log_attach(const snd::LogHub* hub)
{
    static_assert(std::is_same_v<decltype(&quavix_log_attach), snd::LogAttach>);
    snd::attachLogHub(hub);
}
