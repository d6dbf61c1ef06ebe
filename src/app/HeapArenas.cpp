#include "app/HeapArenas.h"

#include <malloc.h>

#include <cstdlib>

void LimitHeapArenas()
{
    // Every stream opened starts a download and a decode thread. glibc gives
    // new threads arenas of their own, up to eight per core, and keeps what
    // each frees for that arena alone: over a day of stations opened and
    // left, resident memory grows by tens of megabytes an hour with the heap
    // in use flat. Two arenas (the main thread's and one shared) keep it
    // flat; the threads allocate little, so sharing costs no measurable CPU.
    // A user's own MALLOC_ARENA_MAX stands.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
}
