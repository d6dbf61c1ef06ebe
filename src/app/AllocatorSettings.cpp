#include "app/AllocatorSettings.h"

#include <malloc.h>

#include <cstdlib>

void SetUpAllocator()
{
    // Every stream opened starts a download and a decode thread. glibc gives
    // new threads arenas of their own, up to eight per core, and keeps what
    // each frees for that arena alone: over a day of stations opened and
    // left, resident memory grew by tens of megabytes an hour with the heap
    // in use flat. Two arenas (the main thread's and one shared) keep it
    // flat; the threads allocate little, so sharing costs no measurable CPU.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    // glibc raises its threshold for giving a large block a map of its own
    // to the size of any such block freed, up to 32 MB. After that the large
    // buffers of each track and stream come from the arenas and leave them
    // holding megabytes free between small blocks that outlive them. A fixed
    // threshold keeps blocks of a quarter megabyte and more in maps of their
    // own, given back when freed; a few more system calls a track.
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}
